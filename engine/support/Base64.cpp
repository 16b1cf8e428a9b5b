/*
 * Decodes base64 through a 256-entry table built at compile time, which maps each alphabet
 * character to its six-bit value and every other byte to -1. The decoder packs four values into a
 * 24-bit accumulator and emits three bytes from it. The allocating wrapper sizes its buffer with
 * the header's maximum-length bound, then trims it to what was written.
 */
#include "engine/support/Base64.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace {

constexpr std::array<std::int8_t, 256> makeValues() {
    std::array<std::int8_t, 256> v{};
    for (auto& x : v)
        x = -1;
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        v[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return v;
}
constexpr std::array<std::int8_t, 256> kValues = makeValues();

} // namespace

int base64Decode(std::span<const unsigned char> in, std::span<unsigned char> out, std::size_t& outLength) {
    std::uint32_t acc = 0;
    int pending = 0;
    std::size_t n = 0;
    outLength = 0;
    // put refuses to write past the end of out, so a buffer that is too small makes the decoder
    // return an error instead of overrunning.
    auto put = [&](std::uint32_t byte) {
        if (n == out.size()) return false;
        out[n++] = static_cast<unsigned char>(byte);
        return true;
    };
    for (const unsigned char c : in) {
        if (c == '=') {
            switch (pending) {
            case 1:
                std::fputs("base64Decode: encoding incomplete: at least 2 bits missing", stderr);
                return 1;
            case 2:
                // After two characters, the accumulator holds 12 bits at bits 6 to 17, because it
                // was shifted by 6 after each of them. Shifting right by 10 keeps their top 8
                // bits, which is the single byte they encode.
                if (!put(acc >> 10)) return 1;
                break;
            case 3:
                if (!put(acc >> 16) || !put(acc >> 8)) return 1;
                break;
            default:
                break;
            }
            outLength = n;
            return 0;
        }
        const int value = kValues[c];
        if (value < 0) continue;
        acc |= static_cast<std::uint32_t>(value);
        if (++pending == 4) {
            if (!put(acc >> 16) || !put(acc >> 8) || !put(acc)) return 1;
            acc = 0;
            pending = 0;
        } else {
            acc <<= 6;
        }
    }
    outLength = n;
    return 0;
}

std::vector<unsigned char> base64DecodeAlloc(std::span<const unsigned char> in) {
    std::vector<unsigned char> out(base64DecodedMaxLength(in.size()));
    std::size_t length = 0;
    if (base64Decode(in, out, length) != 0) {
        std::fputs("Base64Utils: error decoding", stdout);
        return {};
    }
    out.resize(length);
    return out;
}
