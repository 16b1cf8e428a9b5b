/*
 * Implements keyed archiving and the value objects it uses. A registry maps the names from
 * codingClassName to factories, and CCArray is entered the first time the registry is used.
 * Encoding turns strings and numbers into plain property-list values and every other CCCoding
 * object into a dictionary with "$class", through a new CCCoder per nested object. Decoding walks
 * the tree the other way and builds each object with its registered factory. All coders of one
 * archive share one State, which holds the first error and the current nesting depth, so a fault
 * at any depth fails the whole archive.
 */
#include "engine/core/CCCoder.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "engine/core/CCArray.h"
#include "engine/core/ccFormat.h"
#include "platform/core/ReadFile.h"
#include "platform/plist/PropertyListWriter.h"

using platform::plist::Dictionary;
using platform::plist::Value;

namespace {

// Reading accepts a tree only when "$archiver" equals this name and "$version" is exactly this
// integer.
constexpr const char* kArchiverKey = "$archiver";
constexpr const char* kArchiverName = "CCKeyedArchiver";
constexpr const char* kArchiveVersionKey = "$version";
constexpr long long kArchiveVersion = 1;
constexpr const char* kArchiveRootKey = "root";
constexpr const char* kArchiveClassKey = "$class";
// Objects inside objects: the property-list reader refuses deeper trees
// anyway; writing stops at the same depth, so nothing written is unreadable.
constexpr int kMaxObjectDepth = platform::plist::kMaxDepth / 2 - 2;

// The mutex serialises registerClass and lookups. std::less<> lets find take a string_view without
// building a string.
struct CoderRegistry {
    std::mutex mutex;
    std::map<std::string, CCCoder::Factory, std::less<>> factories;
};

// Built once on first use (static initialisation is thread-safe) and never deleted, so it stays
// usable during program exit.
CoderRegistry& coderRegistry() {
    static CoderRegistry* shared = [] {
        auto* r = new CoderRegistry();
        r->factories.emplace(CCCoder::codingClassName(typeid(CCArray)),
                             [] { return RefPtr<CCObject>(makeRef<CCArray>()); });
        return r;
    }();
    return *shared;
}

// Returns a copy of the factory so it is called outside the lock. An empty Factory means the name
// is not registered, which callers test with !factory.
CCCoder::Factory factoryFor(std::string_view name) {
    CoderRegistry& r = coderRegistry();
    const std::lock_guard lock(r.mutex);
    const auto found = r.factories.find(name);
    return found == r.factories.end() ? CCCoder::Factory() : found->second;
}

// A null error pointer means the caller wants no message.
void archiveError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

// What a value is, for a message about a value that is not what it must be.
const char* kindOf(const Value& value) {
    switch (value.type()) {
    case Value::Type::String:
        return "a string";
    case Value::Type::Integer:
        return "an integer";
    case Value::Type::Real:
        return "a real";
    case Value::Type::Boolean:
        return "a boolean";
    case Value::Type::Date:
        return "a date";
    case Value::Type::Data:
        return "data";
    case Value::Type::Array:
        return "an array";
    case Value::Type::Dictionary:
        break;
    }
    return "a dictionary";
}

} // namespace

// ---- value objects ---------------------------------------------------------------

bool CCString::isEqual(const CCObject* other) const noexcept {
    // dynamic_cast gives null for a null pointer or a non-CCString, so either case is unequal.
    const auto* s = dynamic_cast<const CCString*>(other);
    return s && s->value_ == value_;
}

bool CCNumber::isEqual(const CCObject* other) const noexcept {
    const auto* n = dynamic_cast<const CCNumber*>(other);
    // Kinds must match, so integer 1, boolean true and real 1.0 are all different. real_ is
    // compared only for Real kinds, and a NaN real is never equal because NaN != NaN.
    return n && n->kind_ == kind_ && n->integer_ == integer_ && (n->real_ == real_ || kind_ != Kind::Real);
}

// Booleans print as "1" or "0". Reals are formatted by the property-list Value's stringValue.
std::string CCNumber::description() const {
    switch (kind_) {
    case Kind::Integer:
        return std::to_string(integer_);
    case Kind::Boolean:
        return integer_ ? "1" : "0";
    case Kind::Real:
        break;
    }
    return Value(real_).stringValue();
}

// ---- registry --------------------------------------------------------------------

void CCCoder::registerClass(std::string name, Factory factory) {
    CoderRegistry& r = coderRegistry();
    const std::lock_guard lock(r.mutex);
    // Replaces an earlier factory of the same name.
    r.factories.insert_or_assign(std::move(name), std::move(factory));
}

// Demangles the Itanium-ABI type name, e.g. "7CCArray" becomes "CCArray", and falls back to the
// raw name if demangling fails. The unique_ptr frees the buffer that __cxa_demangle allocates.
// Reading finds a factory only when the className() written at encoding equals this string.
std::string CCCoder::codingClassName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// ---- whole archives --------------------------------------------------------------

std::optional<Value> CCCoder::archiveTree(const CCObject* root, std::string* error) {
    // Header keys go in first, then the root under "root". The coder has only an output
    // dictionary, and a null root is an error.
    State state;
    Dictionary top;
    top.set(kArchiverKey, Value(kArchiverName));
    top.set(kArchiveVersionKey, Value(kArchiveVersion));
    CCCoder coder(&state, &top, nullptr);
    if (root)
        coder.encodeObject(root, kArchiveRootKey);
    else
        state.error = "there is no root object";
    // Any error recorded at any depth discards the whole tree, so no partial archive is returned.
    if (!state.error.empty()) {
        archiveError(error, "cannot archive: " + state.error);
        return std::nullopt;
    }
    return Value(std::move(top));
}

std::optional<std::string> CCCoder::archivedDataWithRootObject(const CCObject* root, std::string* error) {
    // archiveTree has already set the message when it fails, so only an XML-writing failure is
    // reported here.
    const std::optional<Value> tree = archiveTree(root, error);
    if (!tree) return std::nullopt;
    std::string why;
    std::optional<std::string> xml = platform::plist::writeXML(*tree, &why);
    if (!xml) archiveError(error, "cannot archive: " + why);
    return xml;
}

bool CCCoder::archiveRootObject(const CCObject* root, const std::string& path, std::string* error) {
    const std::optional<Value> tree = archiveTree(root, error);
    if (!tree) return false;
    std::string why;
    if (!platform::plist::writeFile(path, *tree, &why)) {
        archiveError(error, path + ": " + why);
        return false;
    }
    return true;
}

// Checks run in order: the top level is a dictionary whose "$archiver" is this engine's string,
// "$version" is the integer 1 (a real 1.0 is refused), and "root" exists. The root may itself be a
// plain string or number, which comes back as a CCString or CCNumber.
RefPtr<CCObject> CCCoder::unarchiveTree(const Value& tree, std::string* error) {
    const Dictionary* top = tree.dictionary();
    const std::string* archiver = top ? top->string(kArchiverKey) : nullptr;
    if (!archiver || *archiver != kArchiverName) {
        archiveError(error, "not an archive: no \"$archiver\" of this engine");
        return nullptr;
    }
    const Value* version = top->find(kArchiveVersionKey);
    if (!version || version->type() != Value::Type::Integer || version->integerValue() != kArchiveVersion) {
        archiveError(error, "archive version is not 1");
        return nullptr;
    }
    const Value* root = top->find(kArchiveRootKey);
    if (!root) {
        archiveError(error, "the archive holds no root object");
        return nullptr;
    }
    State state;
    CCCoder coder(&state, nullptr, top);
    RefPtr<CCObject> object = coder.objectFrom(*root, kArchiveRootKey);
    // Success is judged by the shared error, not by whether the object is null.
    if (!state.error.empty()) {
        archiveError(error, "malformed archive: " + state.error);
        return nullptr;
    }
    return object;
}

RefPtr<CCObject> CCCoder::unarchiveObjectWithData(std::string_view xml, std::string* error) {
    std::string why;
    const std::optional<Value> tree = platform::plist::parse(xml, &why);
    if (!tree) {
        archiveError(error, "not an archive: " + why);
        return nullptr;
    }
    return unarchiveTree(*tree, error);
}

RefPtr<CCObject> CCCoder::unarchiveObjectWithFile(const std::string& path, std::string* error) {
    std::string why;
    // The file's own reader names the path; every message after it is about
    // the contents, and the path is put before it here, once.
    const std::optional<std::vector<std::uint8_t>> bytes = platform::readWholeFile(path, &why);
    if (!bytes) {
        archiveError(error, std::move(why));
        return nullptr;
    }
    RefPtr<CCObject> object = unarchiveObjectWithData(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), &why);
    // The path is added only to messages about contents; the reader's own message already names
    // the path.
    if (!object) archiveError(error, path + ": " + why);
    return object;
}

// ---- encoding --------------------------------------------------------------------

void CCCoder::failWithError(std::string message) {
    // Only the first message is kept. When an inner object fails, the outer objectFrom's later
    // "refused its archive" is dropped, and the inner cause is what the caller sees.
    if (state_->error.empty()) state_->error = std::move(message);
}

// Only encodeArray can pass null here, because encodeObject skips null objects. Strings and
// numbers become plain values. Any other object must be CCCoding, and its fields are written under
// a new coder after "$class".
std::optional<Value> CCCoder::valueFor(const CCObject* object) {
    if (!object) {
        failWithError("a list holds no object");
        return std::nullopt;
    }
    if (const auto* s = dynamic_cast<const CCString*>(object)) return Value(s->getString());
    if (const auto* n = dynamic_cast<const CCNumber*>(object)) {
        switch (n->kind()) {
        case CCNumber::Kind::Integer:
            return Value(n->longLongValue());
        case CCNumber::Kind::Real:
            return Value(n->doubleValue());
        case CCNumber::Kind::Boolean:
            return Value(n->boolValue());
        }
    }
    const auto* coding = dynamic_cast<const CCCoding*>(object);
    if (!coding) {
        failWithError(object->className() + " does not archive itself");
        return std::nullopt;
    }
    // Counts nested CCCoding objects, with the root at depth 0; plain strings and numbers do not
    // count.
    if (state_->depth >= kMaxObjectDepth) {
        failWithError(ccFormat("objects nested deeper than %d", kMaxObjectDepth));
        return std::nullopt;
    }
    Dictionary fields;
    fields.set(kArchiveClassKey, Value(object->className()));
    CCCoder inner(state_, &fields, nullptr);
    // Raised only around the nested call, so siblings are checked at the same depth.
    ++state_->depth;
    coding->encodeWithCoder(&inner);
    --state_->depth;
    // failed() reads the shared State, so a failure in any nested object also drops this one.
    if (failed()) return std::nullopt;
    return Value(std::move(fields));
}

void CCCoder::encodeObject(const CCObject* object, std::string_view key) {
    // A null object leaves the key absent without an error. A decoding coder (out_ null) writes
    // nothing.
    if (!out_ || !object || failed()) return;
    if (std::optional<Value> value = valueFor(object)) out_->set(std::string(key), std::move(*value));
}

void CCCoder::encodeArray(const std::vector<RefPtr<CCObject>>& objects, std::string_view key) {
    if (!out_ || failed()) return;
    platform::plist::ValueArray list;
    list.reserve(objects.size());
    for (const RefPtr<CCObject>& o : objects) {
        std::optional<Value> value = valueFor(o.get());
        // The first element that fails ends the list, valueFor has recorded why, and the key is
        // not written.
        if (!value) return;
        list.push_back(std::move(*value));
    }
    out_->set(std::string(key), Value(std::move(list)));
}

void CCCoder::encodeString(std::string_view value, std::string_view key) {
    // These writers do nothing on a decoding coder. Unlike the object writers, they do not check
    // failed().
    if (out_) out_->set(std::string(key), Value(std::string(value)));
}

void CCCoder::encodeInt64(std::int64_t value, std::string_view key) {
    if (out_) out_->set(std::string(key), Value(static_cast<long long>(value)));
}

void CCCoder::encodeDouble(double value, std::string_view key) {
    if (out_) out_->set(std::string(key), Value(value));
}

void CCCoder::encodeBool(bool value, std::string_view key) {
    if (out_) out_->set(std::string(key), Value(value));
}

// ---- decoding --------------------------------------------------------------------

bool CCCoder::containsValueForKey(std::string_view key) const {
    // Always false on an encoding coder.
    return in_ && in_->contains(key);
}

// where is used only in messages. Strings, integers, reals and booleans become CCString or
// CCNumber, and dictionaries go on to class lookup. Dates, data and arrays are refused.
RefPtr<CCObject> CCCoder::objectFrom(const Value& value, std::string_view where) {
    if (failed()) return nullptr;
    switch (value.type()) {
    case Value::Type::String:
        return CCString::stringWithString(*value.string());
    case Value::Type::Integer:
        return CCNumber::numberWithLongLong(value.integerValue());
    case Value::Type::Real:
        return CCNumber::numberWithDouble(value.doubleValue());
    case Value::Type::Boolean:
        return CCNumber::numberWithBool(value.boolValue());
    case Value::Type::Dictionary:
        break;
    default:
        failWithError("\"" + std::string(where) + "\" holds a value that is no object");
        return nullptr;
    }
    const Dictionary& fields = *value.dictionary();
    const Value* classValue = fields.find(kArchiveClassKey);
    if (!classValue) {
        failWithError("an object under \"" + std::string(where) + "\" names no \"$class\"");
        return nullptr;
    }
    const std::string* className = classValue->string();
    if (!className) {
        failWithError("the \"$class\" of an object under \"" + std::string(where) + "\" is " +
                      kindOf(*classValue) + ", not a string");
        return nullptr;
    }
    // The class is looked up before the depth check, which mirrors the one in valueFor.
    const Factory factory = factoryFor(*className);
    if (!factory) {
        failWithError("class \"" + *className + "\" is not registered for reading");
        return nullptr;
    }
    if (state_->depth >= kMaxObjectDepth) {
        failWithError(ccFormat("objects nested deeper than %d", kMaxObjectDepth));
        return nullptr;
    }
    // The factory's object must also be CCCoding, or it cannot read its fields.
    RefPtr<CCObject> object = factory();
    auto* coding = dynamic_cast<CCCoding*>(object.get());
    if (!coding) {
        failWithError("class \"" + *className + "\" does not read itself");
        return nullptr;
    }
    CCCoder inner(state_, nullptr, &fields);
    ++state_->depth;
    const bool ok = coding->initWithCoder(&inner);
    --state_->depth;
    // A false return and an error the object recorded itself both fail. The generic message is
    // stored only if nothing was recorded before.
    if (!ok || failed()) {
        failWithError("a " + *className + " refused its archive");
        return nullptr;
    }
    return object;
}

RefPtr<CCObject> CCCoder::decodeObjectForKey(std::string_view key) {
    // An absent key gives nullptr with no error. A present value that is no object records an
    // error through objectFrom.
    const Value* value = in_ ? in_->find(key) : nullptr;
    return value ? objectFrom(*value, key) : nullptr;
}

std::optional<std::vector<RefPtr<CCObject>>> CCCoder::decodeArrayForKey(std::string_view key) {
    const Value* value = in_ ? in_->find(key) : nullptr;
    const platform::plist::ValueArray* list = value ? value->array() : nullptr;
    // An absent key, or a value that is not an array, gives nothing with no error. A bad element
    // gives nothing with the error recorded.
    if (!list) return std::nullopt;
    std::vector<RefPtr<CCObject>> objects;
    objects.reserve(list->size());
    for (const Value& item : *list) {
        RefPtr<CCObject> object = objectFrom(item, key);
        if (!object) return std::nullopt;
        objects.push_back(std::move(object));
    }
    return objects;
}

std::string CCCoder::decodeStringForKey(std::string_view key, std::string fallback) const {
    // The fallback is returned when the value is absent or is not a string.
    const std::string* s = in_ ? in_->string(key) : nullptr;
    return s ? *s : fallback;
}

std::int64_t CCCoder::decodeInt64ForKey(std::string_view key, std::int64_t fallback) const {
    const Value* v = in_ ? in_->find(key) : nullptr;
    return v && v->type() == Value::Type::Integer ? v->integerValue() : fallback;
}

double CCCoder::decodeDoubleForKey(std::string_view key, double fallback) const {
    const Value* v = in_ ? in_->find(key) : nullptr;
    // Integers are accepted and converted, so an integer 3 reads as 3.0. decodeInt64ForKey does
    // not accept reals.
    return v && (v->type() == Value::Type::Real || v->type() == Value::Type::Integer) ? v->doubleValue()
                                                                                      : fallback;
}

bool CCCoder::decodeBoolForKey(std::string_view key, bool fallback) const {
    const Value* v = in_ ? in_->find(key) : nullptr;
    // Only booleans count, so an integer 1 returns the fallback.
    return v && v->type() == Value::Type::Boolean ? v->boolValue() : fallback;
}
