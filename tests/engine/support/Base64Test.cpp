#include "engine/support/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::span<const unsigned char> bytes(std::string_view s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}
std::string text(const std::vector<unsigned char>& v) {
    return {v.begin(), v.end()};
}

TEST(Base64Test, Decodes) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"TWFu", "Man"},    {"TWE=", "Ma"},
        {"TQ==", "M"},      {"TWFu\nTWFu", "ManMan"}, // characters outside the alphabet are skipped
        {"TWFuT", "Man"},                             // an unfinished group without padding is dropped
        {"TWE=TWFu", "Ma"},                           // nothing after the first "=" is read
        {"", ""},           {"+/+/", "\xfb\xff\xbf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(base64DecodeAlloc(bytes(c.in))), c.out) << c.in;
}

TEST(Base64Test, OneCharacterBeforePaddingIsAnError) {
    unsigned char out[8];
    std::size_t length = 99;
    EXPECT_EQ(base64Decode(bytes("TWFuT="), out, length), 1);
    EXPECT_TRUE(base64DecodeAlloc(bytes("T=")).empty());
}

TEST(Base64Test, NeverWritesPastTheGivenBuffer) {
    unsigned char out[2];
    std::size_t length = 0;
    EXPECT_EQ(base64Decode(bytes("TWFu"), out, length), 1);
    EXPECT_EQ(base64Decode(bytes("TWE="), out, length), 0);
    EXPECT_EQ(length, 2u);
}

TEST(Base64Test, BufferBoundHoldsEveryInput) {
    // The bound is exact integer arithmetic, so long inputs get room for all.
    const std::string in(3'000'001, 'A');
    EXPECT_EQ(base64DecodeAlloc(bytes(in)).size(), 3'000'000u / 4 * 3);
    EXPECT_GE(base64DecodedMaxLength(3), 2u);
}

} // namespace
