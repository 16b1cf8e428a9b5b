#pragma once
// XML property lists: a tree of dictionaries (in file order, with lookup by
// key), arrays, strings, integers, reals, booleans, dates (kept as their text)
// and data. The reader expands no entities beyond XML's own, fetches nothing
// external and refuses nesting deeper than kMaxDepth; malformed input gives a
// message, never a partial tree.
//
// Values convert leniently, as the resources expect: a number read from a
// string ("12.5"), a string from a number, and points, sizes and rectangles
// from their text forms "{x,y}", "{w,h}" and "{{x,y},{w,h}}".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace platform::plist {

inline constexpr int kMaxDepth = 128;

struct Point {
    double x = 0;
    double y = 0;
};
struct Size {
    double width = 0;
    double height = 0;
};
struct Rect {
    Point origin;
    Size size;
};

// The text forms, with blanks allowed around every part; nullopt when the
// text is not of the form.
std::optional<Point> parsePoint(std::string_view text);
std::optional<Size> parseSize(std::string_view text);
std::optional<Rect> parseRect(std::string_view text);

class Value;
using ValueArray = std::vector<Value>;
using Bytes = std::vector<std::uint8_t>;
struct Date {
    std::string text; // as written, e.g. "2013-05-01T12:00:00Z"
};

class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;

    // nullptr when the key is absent.
    const Value* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Typed lookups: nullptr when absent or of another type.
    const Dictionary* dictionary(std::string_view key) const;
    const ValueArray* array(std::string_view key) const;
    const std::string* string(std::string_view key) const;

    // Adds the key at the end, or replaces the value of a key already present
    // where it stands.
    void set(std::string key, Value value);

    std::size_t size() const;
    bool empty() const;
    // Entries in the order of the file.
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
};

class Value {
public:
    enum class Type { String, Integer, Real, Boolean, Date, Data, Array, Dictionary };

    Value() : v_(std::string()) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(long long i) : v_(i) {}
    Value(int i) : v_(static_cast<long long>(i)) {}
    Value(double r) : v_(r) {}
    Value(bool b) : v_(b) {}
    Value(plist::Date d) : v_(std::move(d)) {}
    Value(plist::Bytes d) : v_(std::move(d)) {}
    Value(plist::ValueArray a) : v_(std::move(a)) {}
    Value(plist::Dictionary d) : v_(std::move(d)) {}

    Type type() const { return static_cast<Type>(v_.index()); }

    // The value itself when it has that type, else nullptr.
    const std::string* string() const { return std::get_if<std::string>(&v_); }
    const plist::ValueArray* array() const { return std::get_if<plist::ValueArray>(&v_); }
    const plist::Dictionary* dictionary() const { return std::get_if<plist::Dictionary>(&v_); }
    const plist::Bytes* data() const { return std::get_if<plist::Bytes>(&v_); }
    const plist::Date* date() const { return std::get_if<plist::Date>(&v_); }

    // Numbers from integers, reals (truncated towards zero for integers),
    // booleans (0 or 1) and strings (leading blanks skipped, the longest
    // numeric prefix read, 0 when there is none); 0 for anything else.
    // Integer results saturate at the type's limits.
    long long integerValue() const;
    int intValue() const;
    double doubleValue() const;
    float floatValue() const { return static_cast<float>(doubleValue()); }
    // Numbers: not zero. Strings: true when the first character after blanks,
    // a sign and leading zeros is one of "YyTt1-9".
    bool boolValue() const;
    // Strings as they are, numbers written out ("12", "0.5"), booleans "1" or
    // "0", dates as their text; empty for anything else.
    std::string stringValue() const;
    // From the text forms; zero when the value is not such a string.
    Point pointValue() const;
    Size sizeValue() const;
    Rect rectValue() const;

private:
    std::variant<std::string, long long, double, bool, plist::Date, plist::Bytes, plist::ValueArray,
                 plist::Dictionary>
        v_;
};

inline std::size_t Dictionary::size() const {
    return entries_.size();
}
inline bool Dictionary::empty() const {
    return entries_.empty();
}
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::begin() const {
    return entries_.begin();
}
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::end() const {
    return entries_.end();
}

// The whole property list (its root value).
std::optional<Value> parse(std::string_view xml, std::string* error = nullptr);
std::optional<Value> readFile(const std::string& path, std::string* error = nullptr);
// A file whose root is a dictionary.
std::optional<Dictionary> readDictionaryFile(const std::string& path, std::string* error = nullptr);

} // namespace platform::plist
