#pragma once
// Keyed archiving: objects written as a tree of values under string keys, and
// read back into new objects of the same classes, in the same order.
//
// An archive is an XML property list (platform/plist):
//
//     <dict>
//       <key>$archiver</key> <string>CCKeyedArchiver</string>
//       <key>$version</key>  <integer>1</integer>
//       <key>root</key>      ...the root value...
//     </dict>
//
// Strings (CCString) and numbers (CCNumber) are written as the property
// list's own strings, integers, reals and booleans. Any other object is a
// dictionary holding its class name under "$class" and whatever its
// encodeWithCoder wrote; a list of objects (an engine array's elements) is
// the property list's array. Reading makes each object with the factory
// registered for its class name and hands it its own dictionary through
// initWithCoder. CCArray is registered from the start:
//
//     auto xml = CCCoder::archivedDataWithRootObject(array.get(), &error);
//     RefPtr<CCObject> back = CCCoder::unarchiveObjectWithData(*xml, &error);
//
// A class of the engine's user takes part by deriving from CCCoding as well
// as CCObject and registering a factory once:
//
//     CCCoder::registerClass<Crate>();
//
// Reading takes outside input: an archive that is malformed, names a class
// that is not registered, or holds a value where an object must be gives
// nothing and a message naming the fault, never a partial object.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/core/CCCoding.h"
#include "engine/core/CCObject.h"
#include "platform/plist/PropertyList.h"

// A string as an engine object (an element of a CCArray, say). Equal to
// another CCString of the same bytes.
class CCString : public CCObject {
public:
    explicit CCString(std::string value) : value_(std::move(value)) {}
    static RefPtr<CCString> stringWithString(std::string value) {
        return makeRef<CCString>(std::move(value));
    }

    const std::string& getString() const noexcept { return value_; }
    bool isEqual(const CCObject* other) const noexcept override;
    std::string description() const override { return value_; }

private:
    std::string value_;
};

// A number as an engine object: an integer, a real or a boolean, kept as
// given. Equal to another CCNumber of the same kind and value.
class CCNumber : public CCObject {
public:
    enum class Kind { Integer, Real, Boolean };

    static RefPtr<CCNumber> numberWithLongLong(long long value) {
        return makeRef<CCNumber>(Kind::Integer, value, 0.0);
    }
    static RefPtr<CCNumber> numberWithDouble(double value) {
        return makeRef<CCNumber>(Kind::Real, 0LL, value);
    }
    static RefPtr<CCNumber> numberWithBool(bool value) {
        return makeRef<CCNumber>(Kind::Boolean, value ? 1LL : 0LL, 0.0);
    }

    CCNumber(Kind kind, long long integer, double real) : kind_(kind), integer_(integer), real_(real) {}

    Kind kind() const noexcept { return kind_; }
    long long longLongValue() const noexcept {
        return kind_ == Kind::Real ? static_cast<long long>(real_) : integer_;
    }
    double doubleValue() const noexcept {
        return kind_ == Kind::Real ? real_ : static_cast<double>(integer_);
    }
    bool boolValue() const noexcept { return kind_ == Kind::Real ? real_ != 0 : integer_ != 0; }
    bool isEqual(const CCObject* other) const noexcept override;
    std::string description() const override;

private:
    Kind kind_;
    long long integer_;
    double real_;
};

class CCCoder {
public:
    // Makes a new object of a registered class, ready for initWithCoder.
    using Factory = std::function<RefPtr<CCObject>()>;

    // The archive of `root` as XML text; nothing, with a message, when an
    // object in it cannot be archived.
    static std::optional<std::string> archivedDataWithRootObject(const CCObject* root,
                                                                 std::string* error = nullptr);
    // The archive written to `path` (replacing the file); false with a message.
    static bool archiveRootObject(const CCObject* root, const std::string& path,
                                  std::string* error = nullptr);
    // The root object of an archive; nullptr, with a message, for anything
    // but a well-formed archive of registered classes.
    static RefPtr<CCObject> unarchiveObjectWithData(std::string_view xml, std::string* error = nullptr);
    static RefPtr<CCObject> unarchiveObjectWithFile(const std::string& path, std::string* error = nullptr);

    // Objects archived under `name` (their className()) are read back with
    // `factory`. A later registration of the same name replaces it.
    static void registerClass(std::string name, Factory factory);
    template <class T> static void registerClass() {
        registerClass(codingClassName(typeid(T)), [] { return RefPtr<CCObject>(makeRef<T>()); });
    }
    // The name an object of that type is archived under (its className()).
    static std::string codingClassName(const std::type_info& type);

    // ---- while an object writes itself ----
    bool allowsKeyedCoding() const noexcept { return true; }
    void encodeObject(const CCObject* object, std::string_view key);
    // A list of objects, in order (what CCArray writes).
    void encodeArray(const std::vector<RefPtr<CCObject>>& objects, std::string_view key);
    void encodeString(std::string_view value, std::string_view key);
    void encodeInt64(std::int64_t value, std::string_view key);
    void encodeDouble(double value, std::string_view key);
    void encodeBool(bool value, std::string_view key);

    // ---- while an object reads itself ----
    bool containsValueForKey(std::string_view key) const;
    // nullptr when the key is absent or its value is no object (a fault:
    // see failed()).
    RefPtr<CCObject> decodeObjectForKey(std::string_view key);
    // Nothing when the key is absent or its value is no list of objects.
    std::optional<std::vector<RefPtr<CCObject>>> decodeArrayForKey(std::string_view key);
    // The value under the key, or `fallback` when it is absent or of another type.
    std::string decodeStringForKey(std::string_view key, std::string fallback = {}) const;
    std::int64_t decodeInt64ForKey(std::string_view key, std::int64_t fallback = 0) const;
    double decodeDoubleForKey(std::string_view key, double fallback = 0) const;
    bool decodeBoolForKey(std::string_view key, bool fallback = false) const;

    // An object that finds its archive wrong says so here (the first message
    // is kept); the reading then fails with it.
    void failWithError(std::string message);
    bool failed() const noexcept { return !state_->error.empty(); }

private:
    struct State {
        std::string error;
        int depth = 0;
    };
    CCCoder(State* state, platform::plist::Dictionary* out, const platform::plist::Dictionary* in)
        : state_(state), out_(out), in_(in) {}

    static std::optional<platform::plist::Value> archiveTree(const CCObject* root, std::string* error);
    static RefPtr<CCObject> unarchiveTree(const platform::plist::Value& tree, std::string* error);
    std::optional<platform::plist::Value> valueFor(const CCObject* object);
    RefPtr<CCObject> objectFrom(const platform::plist::Value& value, std::string_view where);

    State* state_;
    platform::plist::Dictionary* out_;      // encoding: the object's dictionary
    const platform::plist::Dictionary* in_; // decoding: the same, read
};
