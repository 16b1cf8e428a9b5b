// Property lists: parsing, then every conversion on every value of the tree.
#include "platform/plist/PropertyList.h"

#include <cstdint>
#include <string_view>

namespace {

using namespace platform::plist;

// Calls every conversion on every node whatever its type, then recurses into arrays and
// dictionaries.
void visit(const Value& v) {
    volatile double sink = 0;
    // Writing through a volatile keeps the conversions from being optimised away.
    sink = sink + static_cast<double>(v.integerValue()) + v.intValue() + v.doubleValue() + v.floatValue() +
           v.boolValue() + static_cast<double>(v.stringValue().size()) + v.pointValue().x +
           v.sizeValue().height + v.rectValue().size.width;
    if (const ValueArray* a = v.array())
        for (const Value& e : *a)
            visit(e);
    if (const Dictionary* d = v.dictionary())
        for (const auto& [key, value] : *d) {
            // Every key met while iterating must also be found by lookup.
            if (d->find(key) == nullptr) __builtin_trap();
            visit(value);
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The tree is visited only when parsing succeeds; the text forms below run either way.
    if (const auto v = parse(text)) visit(*v);
    // The text forms on their own.
    (void)parseRect(text);
    (void)parsePoint(text);
    return 0;
}
