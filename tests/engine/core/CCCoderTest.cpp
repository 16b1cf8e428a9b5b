// Keyed archiving of engine arrays: the elements come back in order and of
// the same kinds (numbers, strings, nested arrays, objects that archive
// themselves), through text and through a file; objects that cannot be
// archived are refused by name; a malformed archive gives a message and no
// object.

#include "engine/core/CCCoder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/CCArray.h"

namespace {

// An object of the engine's user that archives itself, holding one of each
// kind of value and another object.
class Crate : public CCObject, public CCCoding {
public:
    // One field of each kind the coder handles (string, 64-bit integer, double, bool and a nested
    // object), each under its own key.
    std::string label;
    std::int64_t weight = 0;
    double size = 0;
    bool open = false;
    RefPtr<CCObject> content;

    // Writes under the same keys initWithCoder reads; renaming one side alone would break
    // decoding.
    void encodeWithCoder(CCCoder* coder) const override {
        coder->encodeString(label, "label");
        coder->encodeInt64(weight, "weight");
        coder->encodeDouble(size, "size");
        coder->encodeBool(open, "open");
        coder->encodeObject(content.get(), "content");
    }
    bool initWithCoder(CCCoder* coder) override {
        if (!coder->containsValueForKey("label")) return false; // refuses a crate without its label
        label = coder->decodeStringForKey("label");
        weight = coder->decodeInt64ForKey("weight");
        size = coder->decodeDoubleForKey("size");
        open = coder->decodeBoolForKey("open");
        content = coder->decodeObjectForKey("content");
        // A failure recorded by any decode above, such as a bad nested object, makes the whole
        // crate refuse.
        return !coder->failed();
    }
};

// A plain object: it does not archive itself.
class Pebble : public CCObject {};

class Coder : public ::testing::Test {
protected:
    // Registered for every test so that crates decode by class name; Pebble is never registered,
    // and the refusal cases depend on that.
    Coder() { CCCoder::registerClass<Crate>(); }

    static RefPtr<CCArray> array(std::vector<RefPtr<CCObject>> objects) {
        // Builds an array from a list of references.
        return CCArray::arrayWithNSArray(objects);
    }
    static RefPtr<CCObject> number(long long n) { return CCNumber::numberWithLongLong(n); }
    static RefPtr<CCObject> text(std::string s) { return CCString::stringWithString(std::move(s)); }
};

TEST_F(Coder, AnArrayComesBackInOrderWithItsElementsKinds) {
    auto crate = makeRef<Crate>();
    crate->label = "tiles";
    // -2^40 needs more than 32 bits, so only a full 64-bit round trip keeps it.
    crate->weight = -(std::int64_t{1} << 40);
    // 0.1 has no exact binary form, and it is compared exactly later, so the double must come back
    // bit for bit.
    crate->size = 0.1;
    crate->open = true;
    crate->content = array({number(1), text("inside")});
    // Mixes kinds: an integer, a double, a bool, a string with non-ASCII and XML-special
    // characters, an empty string, arrays nested two deep, a crate, and 42 again as a separate
    // object.
    const auto original = array({number(42), CCNumber::numberWithDouble(-2.5), CCNumber::numberWithBool(true),
                                 text("hé <&> \"quoted\""), text(""),
                                 array({number(7), array({text("deep")})}), crate, number(42)});

    std::string error;
    const std::optional<std::string> xml = CCCoder::archivedDataWithRootObject(original.get(), &error);
    ASSERT_TRUE(xml) << error;
    // The element list of an archived array is stored under the key "nsarray".
    EXPECT_NE(xml->find("<key>nsarray</key>"), std::string::npos);

    // The process id keeps concurrent runs from sharing a file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("coder-" + std::to_string(::getpid()) + ".plist"))
            .string();
    ASSERT_TRUE(CCCoder::archiveRootObject(original.get(), path, &error)) << error;
    const RefPtr<CCObject> fromFile = CCCoder::unarchiveObjectWithFile(path, &error);
    std::filesystem::remove(path);

    // Text and file round trips must give the same result, so both go through one set of checks.
    for (const RefPtr<CCObject>& back : {CCCoder::unarchiveObjectWithData(*xml, &error), fromFile}) {
        ASSERT_TRUE(back) << error;
        auto* copy = dynamic_cast<CCArray*>(back.get());
        ASSERT_NE(copy, nullptr) << back->className();
        ASSERT_EQ(copy->count(), original->count());
        for (std::uint64_t i = 0; i < original->count(); ++i) {
            if (i == 5 || i == 6) continue; // compared below: arrays and crates compare by identity
            EXPECT_TRUE(copy->objectAtIndex(i)->isEqual(original->objectAtIndex(i)))
                << i << ": " << copy->objectAtIndex(i)->description();
        }
        // Elements 0 and 7 both hold 42 but must decode as two objects.
        EXPECT_NE(copy->objectAtIndex(0), copy->objectAtIndex(7)) << "each element is an object of its own";
        // The bool true must not come back as the number 1.
        EXPECT_FALSE(copy->objectAtIndex(2)->isEqual(number(1).get())) << "a boolean stays a boolean";

        auto* nested = dynamic_cast<CCArray*>(copy->objectAtIndex(5));
        ASSERT_NE(nested, nullptr);
        ASSERT_EQ(nested->count(), 2u);
        EXPECT_TRUE(nested->objectAtIndex(0)->isEqual(number(7).get()));
        auto* deeper = dynamic_cast<CCArray*>(nested->objectAtIndex(1));
        ASSERT_NE(deeper, nullptr);
        EXPECT_TRUE(deeper->isEqualToArray(array({text("deep")}).get()));

        auto* crateBack = dynamic_cast<Crate*>(copy->objectAtIndex(6));
        ASSERT_NE(crateBack, nullptr);
        EXPECT_EQ(crateBack->label, "tiles");
        EXPECT_EQ(crateBack->weight, crate->weight);
        EXPECT_EQ(crateBack->size, 0.1);
        EXPECT_TRUE(crateBack->open);
        auto* content = dynamic_cast<CCArray*>(crateBack->content.get());
        ASSERT_NE(content, nullptr);
        EXPECT_TRUE(content->isEqualToArray(array({number(1), text("inside")}).get()));
    }

    // The empty array too.
    const auto empty =
        CCCoder::unarchiveObjectWithData(*CCCoder::archivedDataWithRootObject(array({}).get()));
    // The empty array must also round trip, as an array with no elements rather than as no object.
    ASSERT_TRUE(dynamic_cast<CCArray*>(empty.get()));
    EXPECT_EQ(static_cast<CCArray*>(empty.get())->count(), 0u);
}

TEST_F(Coder, ObjectsThatDoNotArchiveThemselvesAreRefusedByName) {
    std::string error;
    const auto withPebble = array({number(1), array({makeRef<Pebble>()})});
    // The unarchivable Pebble sits one array deep and is still found and named.
    EXPECT_FALSE(CCCoder::archivedDataWithRootObject(withPebble.get(), &error));
    EXPECT_NE(error.find("Pebble does not archive itself"), std::string::npos) << error;
    EXPECT_FALSE(CCCoder::archivedDataWithRootObject(nullptr, &error));
    EXPECT_NE(error.find("no root object"), std::string::npos) << error;
    // Character U+0001 cannot appear in an XML 1.0 document, so archiving must refuse the string.
    const auto bad = array({text(std::string("a\x01z"))});
    EXPECT_FALSE(CCCoder::archivedDataWithRootObject(bad.get(), &error))
        << "a string no reader could give back";
}

// Wraps a root fragment in a plist document; the default head names the expected archiver at
// version 1, and cases pass their own head to vary either.
std::string archive(const std::string& root,
                    const std::string& head = "<key>$archiver</key><string>"
                                              "CCKeyedArchiver</string><key>$version</"
                                              "key><integer>1</integer>") {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + head + root + "</dict></plist>";
}

// Wraps element fragments as an archived CCArray: a dictionary with "$class" and the "nsarray"
// list.
std::string arrayOf(const std::string& items) {
    return "<dict><key>$class</key><string>CCArray</string><key>nsarray</key><array>" + items +
           "</array></dict>";
}

TEST_F(Coder, MalformedArchivesGiveAMessageAndNoObject) {
    std::string deep = "<integer>1</integer>";
    // Seventy wrappings around one integer; decoding must stop with a message about depth instead
    // of recursing all the way down.
    for (int i = 0; i < 70; ++i)
        deep = arrayOf(deep);
    // Each case pairs a description, an archive text, and a fragment the error message must
    // contain.
    const struct {
        const char* what;
        std::string xml;
        const char* says;
    } cases[] = {
        {"not XML", "<plist><dict>", "not an archive"},
        {"not a dictionary", "<plist><array/></plist>", "no \"$archiver\""},
        {"another archiver", archive("", "<key>$archiver</key><string>Other</string>"), "no \"$archiver\""},
        {"another version",
         archive(
             "<key>root</key><integer>1</integer>",
             "<key>$archiver</key><string>CCKeyedArchiver</string><key>$version</key><integer>2</integer>"),
         "version"},
        {"no root", archive(""), "no root object"},
        {"a root of data", archive("<key>root</key><data>AAAA</data>"), "no object"},
        {"an object without its class", archive("<key>root</key><dict><key>nsarray</key><array/></dict>"),
         "names no \"$class\""},
        {"a class that is a number",
         archive(
             "<key>root</key><dict><key>$class</key><integer>7</integer><key>nsarray</key><array/></dict>"),
         "the \"$class\" of an object under \"root\" is an integer, not a string"},
        {"an element's class that is a list",
         archive("<key>root</key>" + arrayOf("<dict><key>$class</key><array/></dict>")),
         "the \"$class\" of an object under \"nsarray\" is an array, not a string"},
        {"a class not registered",
         archive("<key>root</key><dict><key>$class</key><string>Missile</string></dict>"),
         "\"Missile\" is not registered"},
        {"an array without its list",
         archive("<key>root</key><dict><key>$class</key><string>CCArray</string></dict>"), "\"nsarray\""},
        {"a list that is no list",
         archive("<key>root</key><dict><key>$class</key><string>CCArray</string><key>nsarray</key>"
                 "<string>1</string></dict>"),
         "\"nsarray\""},
        {"an element that is no object",
         archive("<key>root</key>" + arrayOf("<integer>1</integer><date>2020-01-01T00:00:00Z</date>")),
         "no object"},
        {"a bare list as an element", archive("<key>root</key>" + arrayOf("<array/>")), "no object"},
        {"an element of an unknown class",
         archive("<key>root</key>" + arrayOf("<dict><key>$class</key><string>Pebble</string></dict>")),
         "not registered"},
        {"an object that refuses its archive",
         archive("<key>root</key>" + arrayOf("<dict><key>$class</key><string>" +
                                             CCCoder::codingClassName(typeid(Crate)) + "</string></dict>")),
         "refused its archive"},
        {"nesting without end", archive("<key>root</key>" + deep), "deeper"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // Every malformed archive must give no object and set the message.
        EXPECT_EQ(CCCoder::unarchiveObjectWithData(c.xml, &error), nullptr);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// A file's message names its path once, before what is wrong inside it.
TEST_F(Coder, AFileThatIsNoArchiveIsNamedOnce) {
    // One folder per process, removed at the end.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("coder-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const struct {
        const char* name;
        std::optional<std::string> content; // nullopt: no such file
        const char* says;
    } cases[] = {
        {"absent.plist", std::nullopt, "No such file"},
        {"text.plist", "not XML at all <", "not an archive: line 1"},
        {"list.plist", "<plist><array/></plist>", "no \"$archiver\""},
        {"missile.plist",
         archive("<key>root</key>" + arrayOf("<dict><key>$class</key><string>Missile</string></dict>")),
         "malformed archive: class \"Missile\" is not registered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        // The absent case writes nothing, so its path names no file.
        if (c.content) std::ofstream(path, std::ios::binary) << *c.content;
        std::string error;
        EXPECT_EQ(CCCoder::unarchiveObjectWithFile(path, &error), nullptr);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // The path must appear once, so a message that reports it and then repeats it inside the
        // inner error fails.
        const std::size_t first = error.find(path);
        ASSERT_NE(first, std::string::npos) << error;
        EXPECT_EQ(error.find(path, first + 1), std::string::npos) << "named twice: " << error;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
