/*
 * Reads XML property lists into a tree of Values and converts values between types without
 * failing. parse loads the text with pugixml, unwraps the single value inside <plist>, and hands
 * it to Reader. Reader walks the elements recursively, picks a reader by element name and keeps
 * the first error together with its line. Dictionaries keep their keys in the order first set,
 * with an index for lookup. Value's accessors coerce integers, reals, booleans and strings into
 * one another, and the point, size and rect parsers read brace-wrapped number pairs out of
 * strings.
 */
#include "platform/plist/PropertyList.h"
#include "platform/core/ReadFile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace platform::plist {

namespace {

bool isBlank(char c) {
    // The six ASCII white-space characters, fixed so that the result never depends on the current
    // locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the longest prefix of `s` that reads as a decimal number:
// [sign] digits [. digits] [e [sign] digits], with at least one digit.
std::size_t numberPrefix(std::string_view s) {
    // Digits before and after the point both count, so '.5' and '5.' are numbers, while a lone
    // '+', '.' or '+.' gives 0.
    std::size_t i = 0, digits = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0) return 0;
    // An exponent is taken only with a digit after it, so '2e+' yields 1 and the 'e' is left out.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

// Reads a number prefix as a double: `s` must start with one.
double readDouble(std::string_view s) {
    // from_chars rejects a leading '+', which numberPrefix lets through, so it is dropped here.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Overflow gives infinity, underflow zero, as the C library's reader does.
        const bool negative = s.front() == '-';
        const std::size_t e = s.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
        return tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
    }
    (void)end;
    return value;
}

double lenientDouble(std::string_view s) {
    // Blanks come first, then the longest number prefix; whatever follows is ignored and no number
    // gives 0, so ' 3.5px' gives 3.5 and 'abc' gives 0.
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    const std::size_t n = numberPrefix(s);
    return n ? readDouble(s.substr(0, n)) : 0.0;
}

long long lenientInteger(std::string_view s) {
    // Only whole digits are read, so '12.9' gives 12 and '1e3' gives 1.
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    long long value = 0;
    for (const char c : s) {
        if (!isDigit(c)) break;
        const int d = c - '0';
        // Tested before multiplying. With value 922337203685477580 and d 8, (LLONG_MAX - 8) / 10
        // is 922337203685477579, so the next step would pass LLONG_MAX and the result saturates;
        // '-9223372036854775808' lands on LLONG_MIN this way.
        if (value > (LLONG_MAX - d) / 10) return negative ? LLONG_MIN : LLONG_MAX;
        value = value * 10 + d;
    }
    return negative ? -value : value;
}

long long saturate(double d) {
    if (std::isnan(d)) return 0;
    // 9223372036854775807.0 rounds to 2^63 as a double, so these bounds catch every value a long
    // long cannot hold; the cast then truncates toward zero, so -2.7 gives -2.
    if (d >= 9223372036854775807.0) return LLONG_MAX;
    if (d <= -9223372036854775808.0) return LLONG_MIN;
    return static_cast<long long>(d);
}

// One "{a,b}" pair at the start of `s`; `s` is advanced past it.
std::optional<std::array<double, 2>> readPair(std::string_view& s) {
    // Blanks may surround each token, so '{ 1.5 , -2 }' reads as {1.5, -2}. On failure `s` is left
    // partly consumed, and both callers then give up.
    auto skip = [&] {
        while (!s.empty() && isBlank(s.front()))
            s.remove_prefix(1);
    };
    auto expect = [&](char c) {
        skip();
        if (s.empty() || s.front() != c) return false;
        s.remove_prefix(1);
        return true;
    };
    auto number = [&]() -> std::optional<double> {
        skip();
        const std::size_t n = numberPrefix(s);
        if (!n) return std::nullopt;
        const double v = readDouble(s.substr(0, n));
        s.remove_prefix(n);
        return v;
    };
    if (!expect('{')) return std::nullopt;
    const auto a = number();
    if (!a || !expect(',')) return std::nullopt;
    const auto b = number();
    if (!b || !expect('}')) return std::nullopt;
    return std::array<double, 2>{*a, *b};
}

std::optional<std::array<double, 2>> parsePair(std::string_view text) {
    auto pair = readPair(text);
    // Only blanks may follow the pair, so '{1,2}x' fails.
    if (!pair || !trim(text).empty()) return std::nullopt;
    return pair;
}

std::nullopt_t fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return std::nullopt;
}

constexpr std::array<std::int8_t, 256> makeBase64Values() {
    std::array<std::int8_t, 256> v{};
    for (auto& x : v)
        x = -1;
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        v[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return v;
}

// <data>: base64 with blanks anywhere and optional padding.
std::optional<Bytes> decodeData(std::string_view text) {
    // A table of 256 entries maps each base64 character to its 6-bit value and every other byte to
    // -1.
    static constexpr auto values = makeBase64Values();
    Bytes out;
    // Enough for every full group of four plus a partial one; blanks only make it more than
    // needed.
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t acc = 0;
    int pending = 0, padding = 0;
    for (const char ch : text) {
        if (isBlank(ch)) continue;
        if (ch == '=') {
            ++padding;
            continue;
        }
        const int v = values[static_cast<unsigned char>(ch)];
        // A data character after any '=' fails, so padding can only come last.
        if (v < 0 || padding) return std::nullopt;
        acc = acc << 6 | static_cast<std::uint32_t>(v);
        if (++pending == 4) {
            out.push_back(static_cast<std::uint8_t>(acc >> 16));
            out.push_back(static_cast<std::uint8_t>(acc >> 8));
            out.push_back(static_cast<std::uint8_t>(acc));
            acc = 0;
            pending = 0;
        }
    }
    // Each leftover character carries 6 bits. One is less than a byte and fails; two give one byte
    // with 4 spare bits shifted out; three give two bytes with 2 spare bits shifted out. For
    // example, 'QQ==' leaves acc at 1040, and 1040 >> 4 is 65.
    if (pending == 1 || padding > 2) return std::nullopt;
    if (pending == 2) out.push_back(static_cast<std::uint8_t>(acc >> 4));
    if (pending == 3) {
        out.push_back(static_cast<std::uint8_t>(acc >> 10));
        out.push_back(static_cast<std::uint8_t>(acc >> 2));
    }
    return out;
}

// Turns the pugixml tree into Values and keeps the source text only to turn node offsets into line
// numbers; error_ holds the message of the first failure.
class Reader {
public:
    explicit Reader(std::string_view buffer) : buffer_(buffer) {}

    std::optional<Value> read(const pugi::xml_node& node, int depth) {
        const std::string_view name = node.name();
        if (name == "dict") return readDict(node, depth);
        if (name == "array") return readArray(node, depth);
        if (name == "string") {
            std::optional<std::string> text = textOf(node);
            if (!text) return std::nullopt;
            return Value(std::move(*text));
        }
        if (name == "integer") return readInteger(node);
        if (name == "real") return readReal(node);
        if (name == "true" || name == "false") {
            // Any child fails, including blank text, which the parse options keep when it is an
            // element's only content.
            if (node.first_child()) return failAt(node, "<" + std::string(name) + "> must be empty");
            return Value(name == "true");
        }
        if (name == "date") {
            std::optional<std::string> text = textOf(node);
            if (!text) return std::nullopt;
            // The date text is kept trimmed but is not parsed.
            return Value(Date{std::string(trim(*text))});
        }
        if (name == "data") {
            std::optional<std::string> text = textOf(node);
            if (!text) return std::nullopt;
            std::optional<Bytes> data = decodeData(*text);
            if (!data) return failAt(node, "<data> is not base64");
            return Value(std::move(*data));
        }
        if (name == "key") return failAt(node, "<key> outside a dictionary");
        return failAt(node, "unknown element <" + std::string(name) + ">");
    }

    std::nullopt_t failAt(const pugi::xml_node& node, const std::string& message) {
        // Only the first message is kept, so a later failAt on an enclosing element does not hide
        // the inner cause.
        if (error_.empty()) error_ = "line " + std::to_string(lineOf(node.offset_debug())) + ": " + message;
        return std::nullopt;
    }

    // Offsets count in the parsed text, which for UTF-16 input is longer or
    // shorter than the file; the line is then approximate, never out of range.
    std::size_t lineOf(std::ptrdiff_t offset) const {
        if (offset < 0) return 0;
        // substr clamps the count, so an offset past the end counts every newline in the buffer.
        const std::string_view before = buffer_.substr(0, static_cast<std::size_t>(offset));
        return 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    }

    std::string error_;

private:
    // Element children in order; text between them must be blank.
    template <class F> bool forEachElement(const pugi::xml_node& node, F&& f) {
        // Node kinds other than elements and text, such as comments, are passed over.
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element) {
                if (!f(child)) return false;
            } else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                if (!trim(child.value()).empty()) {
                    failAt(child, "text inside <" + std::string(node.name()) + ">");
                    return false;
                }
            }
        }
        return true;
    }

    std::optional<Value> readDict(const pugi::xml_node& node, int depth) {
        // Depth counts nested dictionaries and arrays; parse starts the root at 0.
        if (depth >= kMaxDepth) return failAt(node, "nesting deeper than " + std::to_string(kMaxDepth));
        Dictionary dict;
        std::optional<std::string> key;
        const bool ok = forEachElement(node, [&](const pugi::xml_node& child) {
            // `key` holds a key that is still waiting for its value, so the children must
            // alternate key, value, key, value.
            if (!key) {
                if (std::strcmp(child.name(), "key") != 0) {
                    failAt(child, "expected <key> in dictionary, found <" + std::string(child.name()) + ">");
                    return false;
                }
                // The key text is kept as written, untrimmed; an element inside it fails through
                // textOf and stops the walk.
                key = textOf(child);
                return key.has_value();
            }
            std::optional<Value> value = read(child, depth + 1);
            if (!value) return false;
            // A repeated key replaces the earlier value.
            dict.set(std::move(*key), std::move(*value));
            key.reset();
            return true;
        });
        if (!ok) return std::nullopt;
        // A final key has no element after it.
        if (key) return failAt(node, "<key>" + *key + "</key> has no value");
        return Value(std::move(dict));
    }

    std::optional<Value> readArray(const pugi::xml_node& node, int depth) {
        if (depth >= kMaxDepth) return failAt(node, "nesting deeper than " + std::to_string(kMaxDepth));
        ValueArray array;
        const bool ok = forEachElement(node, [&](const pugi::xml_node& child) {
            std::optional<Value> value = read(child, depth + 1);
            if (!value) return false;
            array.push_back(std::move(*value));
            return true;
        });
        if (!ok) return std::nullopt;
        return Value(std::move(array));
    }

    std::optional<Value> readInteger(const pugi::xml_node& node) {
        std::optional<std::string> text = textOf(node);
        if (!text) return std::nullopt;
        std::string_view s = trim(*text);
        // The whole trimmed text must be one integer in range, so ' +7 ' gives 7 while '12.0', ''
        // and '+' fail; the '+' is removed because from_chars rejects it.
        if (!s.empty() && s.front() == '+') s.remove_prefix(1);
        long long value = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
        if (s.empty() || ec != std::errc() || end != s.data() + s.size())
            return failAt(node, "<integer> \"" + *text + "\" is not an integer");
        return Value(value);
    }

    std::optional<Value> readReal(const pugi::xml_node& node) {
        std::optional<std::string> text = textOf(node);
        if (!text) return std::nullopt;
        const std::string_view s = trim(*text);
        const std::size_t n = numberPrefix(s);
        // A number must fill the whole trimmed text, so '1e5' is 100000 but '1e' fails. Otherwise
        // only the nan and infinity spellings below are accepted, in any letter case.
        if (n && n == s.size()) return Value(readDouble(s));
        std::string lowered(s);
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lowered == "nan") return Value(std::nan(""));
        if (lowered == "inf" || lowered == "+inf" || lowered == "infinity" || lowered == "+infinity")
            return Value(HUGE_VAL);
        if (lowered == "-inf" || lowered == "-infinity") return Value(-HUGE_VAL);
        return failAt(node, "<real> \"" + *text + "\" is not a number");
    }

    // The character data of a leaf element (text and CDATA sections joined).
    std::optional<std::string> textOf(const pugi::xml_node& node) {
        std::string text;
        // Text and CDATA sections are joined untrimmed, so <string> keeps its blanks; comments are
        // skipped.
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                text += child.value();
            } else if (child.type() == pugi::node_element) {
                failAt(child, "element <" + std::string(child.name()) + "> inside <" + node.name() + ">");
                return std::nullopt;
            }
        }
        return text;
    }

    std::string_view buffer_;
};

} // namespace

std::optional<Point> parsePoint(std::string_view text) {
    const auto p = parsePair(text);
    if (!p) return std::nullopt;
    return Point{(*p)[0], (*p)[1]};
}

std::optional<Size> parseSize(std::string_view text) {
    const auto p = parsePair(text);
    if (!p) return std::nullopt;
    return Size{(*p)[0], (*p)[1]};
}

// Reads '{{x,y},{w,h}}' with blanks allowed between tokens, so '{{0, 0}, {10, 20}}' gives origin
// 0,0 and size 10 by 20.
std::optional<Rect> parseRect(std::string_view text) {
    auto expect = [&](char c) {
        text = trim(text);
        if (text.empty() || text.front() != c) return false;
        text.remove_prefix(1);
        return true;
    };
    if (!expect('{')) return std::nullopt;
    const auto origin = readPair(text);
    if (!origin || !expect(',')) return std::nullopt;
    const auto size = readPair(text);
    if (!size || !expect('}') || !trim(text).empty()) return std::nullopt;
    return Rect{{(*origin)[0], (*origin)[1]}, {(*size)[0], (*size)[1]}};
}

const Value* Dictionary::find(std::string_view key) const {
    const auto it = index_.find(key);
    // index_ maps each key to its position in entries_, which keeps the order in which keys were
    // first set.
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

const Dictionary* Dictionary::dictionary(std::string_view key) const {
    const Value* v = find(key);
    return v ? v->dictionary() : nullptr;
}

const ValueArray* Dictionary::array(std::string_view key) const {
    const Value* v = find(key);
    return v ? v->array() : nullptr;
}

const std::string* Dictionary::string(std::string_view key) const {
    const Value* v = find(key);
    return v ? v->string() : nullptr;
}

void Dictionary::set(std::string key, Value value) {
    // Replacing a value keeps its entry where the key first appeared.
    if (const auto it = index_.find(key); it != index_.end()) {
        entries_[it->second].second = std::move(value);
        return;
    }
    // The index takes its copy of the key before the key is moved into entries_; the other order
    // would index a moved-from string.
    index_.emplace(key, entries_.size());
    entries_.emplace_back(std::move(key), std::move(value));
}

long long Value::integerValue() const {
    // Reals saturate and truncate, strings are read leniently ('42abc' gives 42), and any other
    // type gives 0.
    switch (type()) {
    case Type::Integer:
        return std::get<long long>(v_);
    case Type::Real:
        return saturate(std::get<double>(v_));
    case Type::Boolean:
        return std::get<bool>(v_) ? 1 : 0;
    case Type::String:
        return lenientInteger(std::get<std::string>(v_));
    default:
        return 0;
    }
}

int Value::intValue() const {
    // The value is clamped, not wrapped, so 3000000000 gives INT_MAX.
    return static_cast<int>(std::clamp<long long>(integerValue(), INT_MIN, INT_MAX));
}

double Value::doubleValue() const {
    switch (type()) {
    case Type::Integer:
        return static_cast<double>(std::get<long long>(v_));
    case Type::Real:
        return std::get<double>(v_);
    case Type::Boolean:
        return std::get<bool>(v_) ? 1 : 0;
    case Type::String:
        return lenientDouble(std::get<std::string>(v_));
    default:
        return 0;
    }
}

bool Value::boolValue() const {
    switch (type()) {
    case Type::Integer:
        return std::get<long long>(v_) != 0;
    case Type::Real:
        return std::get<double>(v_) != 0;
    case Type::Boolean:
        return std::get<bool>(v_);
    case Type::String: {
        // Skips blanks, one sign and leading zeros, then judges by the first character: 'YES',
        // 'true' and '-05' are true, while 'no', '000' and '0.5' are false.
        std::string_view s = std::get<std::string>(v_);
        while (!s.empty() && isBlank(s.front()))
            s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
        while (!s.empty() && s.front() == '0')
            s.remove_prefix(1);
        return !s.empty() && std::strchr("YyTt123456789", s.front()) != nullptr;
    }
    default:
        return false;
    }
}

std::string Value::stringValue() const {
    switch (type()) {
    case Type::String:
        return std::get<std::string>(v_);
    case Type::Integer:
        return std::to_string(std::get<long long>(v_));
    case Type::Real: {
        char buffer[32];
        // to_chars without a format gives the shortest text that reads back as the same double, so
        // 0.1 becomes '0.1'.
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(v_));
        return ec == std::errc() ? std::string(buffer, end) : std::string();
    }
    case Type::Boolean:
        return std::get<bool>(v_) ? "1" : "0";
    case Type::Date:
        return std::get<plist::Date>(v_).text;
    default:
        return {};
    }
}

Point Value::pointValue() const {
    // Only strings are parsed; any other type, or text that does not parse, gives the zero value.
    const std::string* s = string();
    return s ? parsePoint(*s).value_or(Point{}) : Point{};
}

Size Value::sizeValue() const {
    const std::string* s = string();
    return s ? parseSize(*s).value_or(Size{}) : Size{};
}

Rect Value::rectValue() const {
    const std::string* s = string();
    return s ? parseRect(*s).value_or(Rect{}) : Rect{};
}

std::optional<Value> parse(std::string_view xml, std::string* error) {
    // substr copes with input shorter than six bytes, which simply does not match.
    if (xml.substr(0, 6) == "bplist") return fail(error, "binary property lists are not supported");
    pugi::xml_document doc;
    // XML's own five entities and character references are expanded; a
    // document type's entity declarations are skipped, never expanded, and
    // nothing external is ever loaded. Blank text is kept only as the sole
    // content of an element, so <string> </string> keeps its blank.
    const pugi::xml_parse_result result =
        doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    // Made before the result is checked, because lineOf also places pugixml's own error offset.
    Reader reader(xml);
    if (!result)
        return fail(error,
                    "line " + std::to_string(reader.lineOf(result.offset)) + ": " + result.description());

    pugi::xml_node root = doc.document_element();
    if (!root) return fail(error, "no root element");
    // A root other than <plist> is read as the value itself, so a document that is just a <dict>
    // also parses.
    if (std::strcmp(root.name(), "plist") == 0) {
        pugi::xml_node value;
        for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element) {
                // Exactly one element may sit in <plist>; blank text around it is allowed.
                if (value) return fail(error, "more than one value in <plist>");
                value = child;
            } else if ((child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) &&
                       !trim(child.value()).empty()) {
                return fail(error, "text inside <plist>");
            }
        }
        if (!value) return fail(error, "empty property list");
        root = value;
    }
    std::optional<Value> value = reader.read(root, 0);
    if (!value) return fail(error, reader.error_);
    return value;
}

std::optional<Value> readFile(const std::string& path, std::string* error) {
    const std::optional<std::vector<std::uint8_t>> bytes = readWholeFile(path, error);
    if (!bytes) return std::nullopt;
    std::optional<Value> value =
        parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), error);
    // Only parse errors get the path here; a failed read has already returned with whatever
    // message readWholeFile left.
    if (!value && error) *error = path + ": " + *error;
    return value;
}

std::optional<Dictionary> readDictionaryFile(const std::string& path, std::string* error) {
    std::optional<Value> value = readFile(path, error);
    if (!value) return std::nullopt;
    if (!value->dictionary()) return fail(error, path + ": the root is not a dictionary");
    return *value->dictionary();
}

} // namespace platform::plist
