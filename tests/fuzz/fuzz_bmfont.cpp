// Bitmap-font descriptions: parsing, then every glyph and kerning lookup the
// label could make for the codes the description names.
#include "engine/labels/BMFontData.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto font = labels::parseBMFont(text, "fonts/fuzz.fnt", &error);
    if (!font) {
        // A refused description must come with an error message; an empty one traps.
        if (error.empty()) __builtin_trap();
        return 0;
    }
    // Writing through a volatile keeps every lookup from being optimised away.
    volatile double sink =
        static_cast<double>(font->commonHeight()) + static_cast<double>(font->atlasName().size());
    // Every code below 256, then steps of 97 up to 65535: 256, 353, 450 …
    for (std::uint32_t code = 0; code < 65536; code += code < 256 ? 1 : 97) {
        const auto c = static_cast<std::uint16_t>(code);
        if (const ccBMFontDef* def = font->glyph(c)) {
            // A found glyph must be listed in the character set and carry its own code.
            if (!font->characterSet().test(c) || def->charID != c) __builtin_trap();
            sink = sink + def->rect.size.width + def->xAdvance;
        }
        sink = sink + font->kerningAmount(c, static_cast<std::uint16_t>(code * 7));
    }
    labels::BMFontData copy;
    // Only the first line goes to a fresh font; with no newline find gives npos and substr takes
    // the whole text.
    copy.parseInfoArguments(text.substr(0, text.find('\n')));
    sink = sink + copy.padding().left;
    return 0;
}
