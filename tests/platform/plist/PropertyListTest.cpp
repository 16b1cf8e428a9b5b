/*
 * Tests for the XML property list reader: parse turns a whole document into a Value tree, or
 * returns nothing and fills an optional error string. Dictionary keeps keys in the order the file
 * gives them, and its typed lookups return null when the key is missing or holds another type.
 * Value converts leniently between types, and the point, size and rect helpers read brace forms
 * from strings. readFile and readDictionaryFile wrap parse for files on disk, and
 * readDictionaryFile also refuses a root that is not a dictionary.
 */
#include "platform/plist/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

using namespace platform::plist;

// Wraps a body in the XML declaration, the DOCTYPE and the plist element, so each case writes only
// the value it tests.
std::string plist(std::string_view body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           std::string(body) + "\n</plist>\n";
}

// Covers every element type in one document, along with escapes, CDATA, whitespace-only strings
// and base64 data broken across indented lines.
TEST(PropertyListTest, ReadsEveryTypeKeepingKeyOrder) {
    const auto root = parse(plist(R"(<dict>
        <key>frames</key>
        <dict>
            <key>zeta.png</key><dict><key>frame</key><string>{{2,4},{64, 32}}</string></dict>
            <key>alpha.png</key><dict><key>rotated</key><true/></dict>
        </dict>
        <key>count</key><integer>-42</integer>
        <key>scale</key><real>0.5</real>
        <key>off</key><false/>
        <key>when</key><date>2013-05-01T12:00:00Z</date>
        <key>bytes</key><data>
            SGVs
            bG8=
        </data>
        <key>list</key><array><string>a &amp; b</string><integer>1</integer><array/></array>
        <key>blank</key><string> </string>
        <key>empty</key><string/>
        <key>cdata</key><string><![CDATA[<raw>]]></string>
    </dict>)"));
    ASSERT_TRUE(root);
    const Dictionary* dict = root->dictionary();
    ASSERT_TRUE(dict);
    std::vector<std::string> keys;
    for (const auto& [key, value] : *dict)
        keys.push_back(key);
    // The keys come out in document order, not sorted, so "count" stays after "frames".
    EXPECT_EQ(keys, (std::vector<std::string>{"frames", "count", "scale", "off", "when", "bytes", "list",
                                              "blank", "empty", "cdata"}));

    const Dictionary* frames = dict->dictionary("frames");
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->begin()->first, "zeta.png"); // file order, not sorted
    // The string form allows a space inside the braces, as in "64, 32".
    const Rect r = frames->dictionary("zeta.png")->find("frame")->rectValue();
    EXPECT_EQ(r.origin.x, 2);
    EXPECT_EQ(r.origin.y, 4);
    EXPECT_EQ(r.size.width, 64);
    EXPECT_EQ(r.size.height, 32);
    EXPECT_TRUE(frames->dictionary("alpha.png")->find("rotated")->boolValue());

    EXPECT_EQ(dict->find("count")->type(), Value::Type::Integer);
    EXPECT_EQ(dict->find("count")->intValue(), -42);
    EXPECT_EQ(dict->find("scale")->type(), Value::Type::Real);
    EXPECT_EQ(dict->find("scale")->doubleValue(), 0.5);
    EXPECT_EQ(dict->find("off")->type(), Value::Type::Boolean);
    EXPECT_FALSE(dict->find("off")->boolValue());
    EXPECT_EQ(dict->find("when")->date()->text, "2013-05-01T12:00:00Z");
    // The two indented base64 lines are read as one run, so line breaks and indentation inside
    // data are skipped.
    EXPECT_EQ(*dict->find("bytes")->data(), (Bytes{'H', 'e', 'l', 'l', 'o'}));
    const ValueArray* list = dict->array("list");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ(*(*list)[0].string(), "a & b");
    EXPECT_TRUE((*list)[2].array()->empty());
    // Whitespace-only text is kept as written, not trimmed to empty.
    EXPECT_EQ(*dict->string("blank"), " ");
    EXPECT_EQ(*dict->string("empty"), "");
    EXPECT_EQ(*dict->string("cdata"), "<raw>");
    // A missing key gives null rather than a default value.
    EXPECT_FALSE(dict->find("missing"));
    // A typed lookup on a key of another type gives null: "count" holds an integer, not a
    // dictionary.
    EXPECT_FALSE(dict->dictionary("count"));
}

// Each row gives one value and what every accessor returns for it. Strings are read up to their
// first non-number character, and numbers too big for the target type are clamped.
TEST(PropertyListTest, LenientConversions) {
    const struct {
        Value value;
        long long integer;
        double real;
        bool boolean;
        std::string text;
    } cases[] = {
        {Value("12.5"), 12, 12.5, true, "12.5"},
        {Value("  -3e2xyz"), -3, -300, true, "  -3e2xyz"},
        {Value("abc"), 0, 0, false, "abc"},
        {Value("YES"), 0, 0, true, "YES"},
        {Value("0"), 0, 0, false, "0"},
        {Value("99999999999999999999"), LLONG_MAX, 1e20, true, "99999999999999999999"},
        {Value(7), 7, 7, true, "7"},
        {Value(-2.75), -2, -2.75, true, "-2.75"},
        {Value(0.1), 0, 0.1, true, "0.1"},
        {Value(1e300), LLONG_MAX, 1e300, true, "1e+300"},
        {Value(true), 1, 1, true, "1"},
        {Value(ValueArray{}), 0, 0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value.integerValue(), c.integer);
        EXPECT_EQ(c.value.doubleValue(), c.real);
        EXPECT_EQ(c.value.boolValue(), c.boolean);
        EXPECT_EQ(c.value.stringValue(), c.text);
    }
    // intValue clamps to INT_MAX by itself, apart from the LLONG_MAX that integerValue gives.
    EXPECT_EQ(Value(1e300).intValue(), INT_MAX);
    // NaN has no integer, so it reads as 0.
    EXPECT_EQ(Value(std::nan("")).integerValue(), 0);
    EXPECT_EQ(Value("-40").floatValue(), -40.0f);
}

TEST(PropertyListTest, PointSizeAndRectForms) {
    EXPECT_EQ(parsePoint("{1,2}")->x, 1);
    EXPECT_EQ(parsePoint(" { -1.5 , 2e1 } ")->y, 20);
    EXPECT_EQ(parseSize("{64,32}")->height, 32);
    const auto r = parseRect("{ {0, 0}, {64.5, 32} }");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size.width, 64.5);
    // Each string here is refused by at least one of the two parsers, and a trailing character or
    // a missing brace is enough for that.
    for (const char* bad : {"", "1,2", "{1}", "{1,2", "{1,,2}", "{a,b}", "{1,2}x", "{{1,2},{3,4}"})
        EXPECT_FALSE(parsePoint(bad) && parseRect(bad)) << bad;
    // A rect needs exactly two brace pairs with a comma between them, so a bare point fails too.
    for (const char* bad : {"{1,2}", "{{1,2}}", "{{1,2},{3}}", "{{1,2} {3,4}}"})
        EXPECT_FALSE(parseRect(bad)) << bad;
    // Not a string, or not of the form: zero.
    EXPECT_EQ(Value(5).pointValue().x, 0);
    EXPECT_EQ(Value("{1,2").sizeValue().width, 0);
}

// A repeated key replaces the earlier value where it stands: "a" stays first and takes the later
// value, 3.
TEST(PropertyListTest, LaterDuplicateKeyWinsInPlace) {
    const auto root = parse(plist("<dict><key>a</key><integer>1</integer><key>b</key><integer>2</integer>"
                                  "<key>a</key><integer>3</integer></dict>"));
    ASSERT_TRUE(root);
    const Dictionary& dict = *root->dictionary();
    EXPECT_EQ(dict.size(), 2u);
    EXPECT_EQ(dict.begin()->first, "a");
    EXPECT_EQ(dict.find("a")->intValue(), 3);
}

TEST(PropertyListTest, MalformedInputGivesAClearError) {
    // 100000 nested arrays go past the reader's depth limit, which must refuse them with an error
    // rather than recurse that deep.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<array>";
    for (int i = 0; i < 100000; ++i)
        deep += "</array>";
    const struct {
        const char* name;
        std::string xml;
        const char* message;
    } cases[] = {
        {"empty", "", "No document element"},
        {"not XML", "hello", "No document element"},
        {"unclosed", "<plist><dict><key>a</key>", "line 1"},
        {"binary", "bplist00\x01\x02", "binary"},
        {"empty plist", plist(""), "empty property list"},
        {"two values", plist("<true/><false/>"), "more than one"},
        {"key without value", plist("<dict><key>a</key></dict>"), "has no value"},
        {"value without key", plist("<dict><string>a</string></dict>"), "expected <key>"},
        {"key outside a dictionary", plist("<array><key>a</key></array>"), "outside"},
        {"unknown element", plist("<dict><key>a</key><float>1</float></dict>"), "unknown element <float>"},
        {"bad integer", plist("<integer>12abc</integer>"), "not an integer"},
        {"integer overflow", plist("<integer>99999999999999999999</integer>"), "not an integer"},
        {"bad real", plist("<real>fast</real>"), "not a number"},
        {"bad data", plist("<data>SGVs!!</data>"), "not base64"},
        {"text in a dictionary", plist("<dict>stray</dict>"), "text inside"},
        {"element in a string", plist("<string>a<b/></string>"), "inside <string>"},
        {"deep nesting", plist(deep), "nesting deeper"},
    };
    for (const auto& c : cases) {
        std::string error;
        // On failure parse returns an empty optional, and each message is matched by substring
        // only.
        EXPECT_FALSE(parse(c.xml, &error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

// Entities declared in the DOCTYPE, whether external or nested, are left as literal text. Only
// XML's predefined entities and numeric character references are decoded.
TEST(PropertyListTest, EntitiesAreNeverExpandedBeyondXMLsOwn) {
    const std::string xml = R"(<?xml version="1.0"?>
<!DOCTYPE plist [
  <!ENTITY secret SYSTEM "file:///etc/passwd">
  <!ENTITY lol "lollollollollollollollollollol">
  <!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
]>
<plist><array><string>&secret;</string><string>&lol2;</string><string>&lt;&#x4E2D;&#25991;&gt;</string></array></plist>)";
    const auto root = parse(xml);
    ASSERT_TRUE(root);
    const ValueArray& a = *root->array();
    EXPECT_EQ(*a[0].string(), "&secret;");
    EXPECT_EQ(*a[1].string(), "&lol2;");
    EXPECT_EQ(*a[2].string(), "<中文>");
}

TEST(PropertyListTest, ReadsFiles) {
    // The folder name carries the process id, so concurrent runs do not share files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("star-plist-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "lookup.plist")
        << plist("<dict><key>metadata</key><dict><key>version</key><integer>1</integer></dict></dict>");
    std::ofstream(dir / "list.plist") << plist("<array/>");

    const auto dict = readDictionaryFile((dir / "lookup.plist").string());
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->dictionary("metadata")->find("version")->intValue(), 1);
    std::string error;
    // A valid file whose root is an array is refused by readDictionaryFile, with the reason in the
    // error.
    EXPECT_FALSE(readDictionaryFile((dir / "list.plist").string(), &error));
    EXPECT_NE(error.find("not a dictionary"), std::string::npos);
    EXPECT_FALSE(readFile((dir / "missing.plist").string(), &error));
    // The error for a missing file names its path.
    EXPECT_NE(error.find("missing.plist"), std::string::npos);
    std::filesystem::remove_all(dir);
}

} // namespace
