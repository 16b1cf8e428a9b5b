/*
 * Writer walks a Value tree depth first, appending one indented element per value to its buffer,
 * and stops at the first string it cannot carry or at nesting past kMaxDepth, keeping that
 * message. writeXML wraps the body in the fixed header and closing tag only when the whole walk
 * succeeded, so a failure yields no partial document. writeFile hands that document to the
 * settings-file writer and reports its error as text. base64Encode produces the text of data
 * elements.
 */
#include "platform/plist/PropertyListWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/core/SettingsFile.h"

namespace platform::plist {
namespace {

// Written once before the body by writeXML, which also appends the matching "</plist>".
constexpr std::string_view kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                     "<plist version=\"1.0\">\n";

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not one.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte decides the length, e.g. 0xC3 >> 5 is 0x6 (2 bytes), 0xE2 >> 4 is 0xE (3),
    // 0xF0 >> 3 is 0x1E (4); continuation bytes 0x80–0xBF and 0xF8 and above give 0.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the text counts as invalid.
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

class Writer {
public:
    bool value(const Value& v, int depth) {
        // The root is depth 0, so nesting stops one level past kMaxDepth; this also bounds the
        // recursion.
        if (depth > kMaxDepth) return fail("nesting deeper than " + std::to_string(kMaxDepth));
        switch (v.type()) {
        case Value::Type::String:
            return leaf(depth, "string", *v.string());
        case Value::Type::Integer:
            // Integer, real and base64 text holds none of "&<>", so plainLeaf skips escaping.
            return plainLeaf(depth, "integer", std::to_string(v.integerValue()));
        case Value::Type::Real:
            return plainLeaf(depth, "real", real(v.doubleValue()));
        case Value::Type::Boolean:
            indent(depth);
            out_ += v.boolValue() ? "<true/>\n" : "<false/>\n";
            return true;
        case Value::Type::Date:
            return leaf(depth, "date", v.date()->text);
        case Value::Type::Data:
            return plainLeaf(depth, "data", base64Encode(*v.data()));
        case Value::Type::Array:
            return array(*v.array(), depth);
        case Value::Type::Dictionary:
            return dictionary(*v.dictionary(), depth);
        }
        // Reached only if type() yields a value outside the enum.
        return fail("unknown value type");
    }

    std::string take() { return std::move(out_); }
    const std::string& error() const { return error_; }

private:
    bool array(const ValueArray& a, int depth) {
        // An empty array is written self-closed, on one line.
        if (a.empty()) return indent(depth), out_ += "<array/>\n", true;
        indent(depth);
        out_ += "<array>\n";
        for (const Value& item : a)
            if (!value(item, depth + 1)) return false;
        indent(depth);
        out_ += "</array>\n";
        return true;
    }

    bool dictionary(const Dictionary& d, int depth) {
        if (d.empty()) return indent(depth), out_ += "<dict/>\n", true;
        indent(depth);
        out_ += "<dict>\n";
        for (const auto& [key, item] : d)
            if (!leaf(depth + 1, "key", key) || !value(item, depth + 1)) return false;
        indent(depth);
        out_ += "</dict>\n";
        return true;
    }

    bool leaf(int depth, std::string_view tag, std::string_view text) {
        std::string escaped;
        if (!escape(text, escaped)) return false;
        return plainLeaf(depth, tag, escaped);
    }

    bool plainLeaf(int depth, std::string_view tag, std::string_view text) {
        indent(depth);
        // Example: depth 1, tag "string", text "a&amp;b" gives "  <string>a&amp;b</string>\n".
        out_.append("<").append(tag).append(">").append(text).append("</").append(tag).append(">\n");
        return true;
    }

    // Text XML can carry: valid UTF-8 without control characters other than
    // tab, line feed and carriage return (the last written as a reference, so
    // a reader's line-end normalisation keeps it).
    bool escape(std::string_view s, std::string& out) {
        for (std::size_t i = 0; i < s.size();) {
            const std::size_t n = utf8Length(s, i);
            if (n == 0) return fail("a string holds invalid UTF-8");
            const char c = s[i];
            // Only single-byte sequences are tested: every byte of a longer UTF-8 sequence is 0x80
            // or above.
            if (n == 1 && static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return fail("a string holds a control character XML cannot carry");
            // Switches on the first byte only; lead bytes of longer sequences match no case, so
            // the whole sequence is copied unchanged.
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out.append(s.substr(i, n));
            }
            i += n;
        }
        return true;
    }

    static std::string real(double d) {
        // NaN and the infinities are written as these words rather than as to_chars text.
        if (std::isnan(d)) return "nan";
        if (std::isinf(d)) return d > 0 ? "+infinity" : "-infinity";
        char buffer[64];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
        std::string text(buffer, ec == std::errc() ? end : buffer);
        // A real that looks like an integer still reads back as a real, but
        // keep the decimal point so the file says what it is.
        if (text.find_first_of(".eE") == std::string::npos) text += ".0";
        return text;
    }

    // Two spaces per level of depth.
    void indent(int depth) { out_.append(static_cast<std::size_t>(depth) * 2, ' '); }
    // Every caller returns at once on false, so the message kept is that of the first failure.
    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    std::string out_;
    std::string error_;
};

} // namespace

std::optional<std::string> writeXML(const Value& root, std::string* error) {
    Writer writer;
    // A failed walk leaves a partial body in the writer, which is dropped with it.
    if (!writer.value(root, 0)) {
        if (error) *error = writer.error();
        return std::nullopt;
    }
    std::string body = writer.take();
    std::string document(kHeader);
    document += body;
    document += "</plist>\n";
    return document;
}

bool writeFile(const std::string& path, const Value& root, std::string* error) {
    std::optional<std::string> document = writeXML(root, error);
    if (!document) return false;
    namespace settings_file = platform::settings_file;
    // A nonzero result is an error code, which saveErrorText turns into the text of the message.
    const int err = settings_file::writeAtomically(settings_file::writeTarget(path), *document,
                                                   settings_file::MissingFolder::Fail);
    if (err != 0) {
        if (error) *error = "cannot write " + path + " (" + settings_file::saveErrorText(err) + ")";
        return false;
    }
    return true;
}

std::string base64Encode(std::span<const std::uint8_t> data) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters per started group of three bytes, e.g. 5 bytes give 8 characters.
    out.reserve((data.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < data.size(); i += 3) {
        // Bytes past the end are taken as zero, so the last group always has three.
        const std::uint32_t b0 = data[i], b1 = i + 1 < data.size() ? data[i + 1] : 0,
                            b2 = i + 2 < data.size() ? data[i + 2] : 0;
        const std::uint32_t triple = b0 << 16 | b1 << 8 | b2;
        out += kDigits[triple >> 18 & 63];
        out += kDigits[triple >> 12 & 63];
        // Each missing byte turns one trailing digit into '='. Example: the single byte 0x4D gives
        // triple 0x4D0000, digits 19 ('T') and 16 ('Q'), and so "TQ==".
        out += i + 1 < data.size() ? kDigits[triple >> 6 & 63] : '=';
        out += i + 2 < data.size() ? kDigits[triple & 63] : '=';
    }
    return out;
}

} // namespace platform::plist
