// Writing property lists: every value type reads back as written, the same
// tree gives the same bytes, and text XML cannot carry is refused.

#include "platform/plist/PropertyListWriter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "platform/core/SettingsFile.h"

namespace {

namespace plist = platform::plist;

plist::Dictionary sampleTree() {
    plist::Dictionary inner;
    inner.set("frame", "{{2,4},{30,32}}");
    inner.set("rotated", false);
    plist::Dictionary root;
    root.set("z-first", 1);
    root.set("name", "a < b & c > d \"quoted\" 食棋 \t\r\nend");
    root.set("big", 9007199254740993LL);
    root.set("negative", -42);
    root.set("third", 1.0 / 3.0);
    root.set("whole", 2.0);
    root.set("tiny", 1e-300);
    root.set("yes", true);
    root.set("data", plist::Bytes{0, 1, 2, 250, 251, 252, 253});
    root.set("date", plist::Date{"2013-05-01T12:00:00Z"});
    root.set("empty array", plist::ValueArray{});
    root.set("empty dict", plist::Dictionary{});
    root.set("list", plist::ValueArray{plist::Value(1), plist::Value("two"), plist::Value(inner)});
    root.set("frames", inner);
    return root;
}

void expectSame(const plist::Value& a, const plist::Value& b) {
    ASSERT_EQ(a.type(), b.type());
    switch (a.type()) {
    case plist::Value::Type::Real:
        EXPECT_EQ(a.doubleValue(), b.doubleValue());
        break;
    case plist::Value::Type::Array:
        ASSERT_EQ(a.array()->size(), b.array()->size());
        for (std::size_t i = 0; i < a.array()->size(); ++i)
            expectSame((*a.array())[i], (*b.array())[i]);
        break;
    case plist::Value::Type::Dictionary: {
        ASSERT_EQ(a.dictionary()->size(), b.dictionary()->size());
        auto ib = b.dictionary()->begin();
        for (const auto& [key, value] : *a.dictionary()) {
            EXPECT_EQ(key, ib->first);
            expectSame(value, ib->second);
            ++ib;
        }
        break;
    }
    case plist::Value::Type::Data:
        EXPECT_EQ(*a.data(), *b.data());
        break;
    default:
        EXPECT_EQ(a.stringValue(), b.stringValue());
    }
}

TEST(PropertyListWriter, EveryValueReadsBackInOrder) {
    const plist::Value tree(sampleTree());
    std::string error;
    const std::optional<std::string> xml = plist::writeXML(tree, &error);
    ASSERT_TRUE(xml) << error;
    const std::optional<plist::Value> back = plist::parse(*xml, &error);
    ASSERT_TRUE(back) << error << "\n" << *xml;
    expectSame(tree, *back);
    // Written again, the tree read back gives the very same bytes.
    EXPECT_EQ(plist::writeXML(*back), xml);
}

TEST(PropertyListWriter, NonFiniteRealsReadBack) {
    plist::ValueArray reals{plist::Value(HUGE_VAL), plist::Value(-HUGE_VAL), plist::Value(std::nan(""))};
    const std::optional<plist::Value> back = plist::parse(plist::writeXML(plist::Value(reals)).value());
    ASSERT_TRUE(back && back->array());
    EXPECT_EQ((*back->array())[0].doubleValue(), HUGE_VAL);
    EXPECT_EQ((*back->array())[1].doubleValue(), -HUGE_VAL);
    EXPECT_TRUE(std::isnan((*back->array())[2].doubleValue()));
}

TEST(PropertyListWriter, RefusesTextXMLCannotCarry) {
    for (const std::string& bad : {std::string("bell\a"), std::string("nul\0x", 5), std::string("\xC3(")}) {
        plist::Dictionary asValue;
        asValue.set("k", bad);
        plist::Dictionary asKey;
        asKey.set(bad, 1);
        for (const plist::Dictionary& d : {asValue, asKey}) {
            std::string error;
            EXPECT_FALSE(plist::writeXML(plist::Value(d), &error));
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(PropertyListWriter, WritesAFileAndReportsAPathItCannotWrite) {
    const std::string path = ::testing::TempDir() + "writer-test.plist";
    ASSERT_TRUE(plist::writeFile(path, plist::Value(sampleTree())));
    std::string error;
    const std::optional<plist::Dictionary> back = plist::readDictionaryFile(path, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->string("frames"), nullptr);
    EXPECT_NE(back->dictionary("frames"), nullptr);
    EXPECT_FALSE(plist::writeFile("/nonexistent-dir/x.plist", plist::Value(1), &error));
    EXPECT_NE(error.find("/nonexistent-dir/x.plist"), std::string::npos);
}

// A file written over is replaced whole, never cut and rewritten in place:
// another name of the old file (a hard link, a reader's open file) keeps
// the old document, a link at the name is written through and stays, and
// the file keeps its permissions.
TEST(PropertyListWriter, WritingOverReplacesTheFileWhole) {
    namespace fs = std::filesystem;
    const fs::path folder = ::testing::TempDir() + "writer-over-" + std::to_string(::getpid());
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string before = *plist::writeXML(plist::Value(sampleTree()));
    auto contents = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    struct Case {
        const char* what;
        bool throughLink; // the name written is a link to the file
    };
    for (const Case c : {Case{"the file named", false}, Case{"a link to the file", true}}) {
        SCOPED_TRACE(c.what);
        const fs::path file = folder / "x.plist", other = folder / "other-name", link = folder / "link.plist";
        fs::remove(file);
        fs::remove(other);
        fs::remove(link);
        ASSERT_TRUE(plist::writeFile(file.string(), plist::Value(sampleTree())));
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
        fs::create_hard_link(file, other);
        if (c.throughLink) fs::create_symlink(file.filename(), link);
        const fs::path named = c.throughLink ? link : file;
        std::string error;
        ASSERT_TRUE(plist::writeFile(named.string(), plist::Value(1), &error)) << error;
        EXPECT_EQ(contents(other), before) << "the old file was cut and written in place";
        EXPECT_EQ(fs::is_symlink(link), c.throughLink);
        EXPECT_TRUE(plist::readFile(named.string(), &error)) << error;
        EXPECT_NE(contents(file), before);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
    fs::remove_all(folder);
}

// A FIFO, a device or a socket at the name (or at the end of a link there)
// is the caller's: the save is refused with its reason and the thing stays.
// Each is the test's own, made in its folder: the machine's are never at
// stake, were the refusal to regress.
TEST(PropertyListWriter, SomethingOtherThanAFileAtTheNameIsLeftAsItIs) {
    namespace fs = std::filesystem;
    const fs::path folder = ::testing::TempDir() + "writer-special-" + std::to_string(::getpid());
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Sockets stay bound while the test runs.
    std::vector<int> sockets;
    const auto bindSocket = [&sockets](const fs::path& p) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockets.push_back(fd);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(p.string().size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, p.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << p;
    };
    const auto makeFifo = [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); };
    // The null device's numbers, as a node of the test's own (only root
    // may make one).
    const bool root = ::geteuid() == 0;
    const auto makeDevice = [](const fs::path& p) {
        ASSERT_EQ(::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0) << std::strerror(errno);
    };
    struct Case {
        std::string what;
        std::string name;
        fs::file_type type;
        std::function<void(const fs::path&)> make;
    };
    std::vector<Case> cases = {
        {"a FIFO", "fifo.plist", fs::file_type::fifo, makeFifo},
        {"a link to a FIFO", "fifo-link.plist", fs::file_type::fifo,
         [&](const fs::path& p) {
             makeFifo(p.parent_path() / "linked-fifo");
             fs::create_symlink("linked-fifo", p);
         }},
        {"a socket", "socket.plist", fs::file_type::socket, bindSocket},
    };
    if (root) {
        cases.push_back({"a character device", "device.plist", fs::file_type::character, makeDevice});
        cases.push_back({"a link to a character device", "device-link.plist", fs::file_type::character,
                         [&](const fs::path& p) {
                             makeDevice(p.parent_path() / "linked-device");
                             fs::create_symlink(p.parent_path() / "linked-device", p);
                         }});
    }
    std::size_t made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path named = folder / c.name;
        const auto before = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
        c.make(named);
        made += static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder), fs::directory_iterator()) - before);
        const fs::path target = fs::canonical(named);
        ASSERT_TRUE(target.string().starts_with(fs::canonical(folder).string())) << target;
        std::string error;
        EXPECT_FALSE(plist::writeFile(named.string(), plist::Value(1), &error));
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
        EXPECT_EQ(fs::status(target).type(), c.type);
        EXPECT_EQ(fs::status(named).type(), c.type);
    }
    EXPECT_EQ(
        static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator())),
        made)
        << "a temporary was left";
    for (const int fd : sockets)
        ::close(fd);
    fs::remove_all(folder);
}

// The mode each temporary had when it was made, before a byte was written.
std::vector<mode_t> temporaryModes;
void recordTemporaryMode(const std::filesystem::path& temporary) {
    struct stat st {};
    temporaryModes.push_back(::lstat(temporary.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777);
}

// A new file is made as any program makes one: what the umask leaves of
// 0666 (a build's resources are read by whoever runs the game); a private
// one only when the caller asks. A file written over keeps its mode. While
// it is written, whatever its mode will be, no one else may open it.
TEST(PropertyListWriter, ANewFileIsMadeAsTheUmaskSays) {
    namespace fs = std::filesystem;
    namespace settings_file = platform::settings_file;
    const fs::path folder = ::testing::TempDir() + "writer-mode-" + std::to_string(::getpid());
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto modeOf = [](const fs::path& file) {
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
        return st.st_mode & 07777;
    };
    struct Case {
        const char* what;
        mode_t umask;
        settings_file::NewFile kind;
        mode_t made;
    };
    const Case cases[] = {
        {"the usual umask", 022, settings_file::NewFile::Shared, 0644},
        {"a group's umask", 002, settings_file::NewFile::Shared, 0664},
        {"a private umask", 077, settings_file::NewFile::Shared, 0600},
        {"asked private under the usual umask", 022, settings_file::NewFile::Private, 0600},
    };
    const mode_t saved = ::umask(022);
    temporaryModes.clear();
    platform::settings_file::setTemporaryMadeHook(recordTemporaryMode);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = folder / "made.plist";
        fs::remove(file);
        ::umask(c.umask);
        if (c.kind == settings_file::NewFile::Shared) {
            std::string error;
            EXPECT_TRUE(plist::writeFile(file.string(), plist::Value(1), &error)) << error;
        } else {
            EXPECT_EQ(settings_file::writeAtomically(file, "x", settings_file::MissingFolder::Fail, c.kind),
                      0);
        }
        EXPECT_EQ(modeOf(file), c.made);
        // Written over under another umask, the file keeps what it had.
        ::umask(c.umask == 077 ? 022 : 077);
        ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
        EXPECT_EQ(settings_file::writeAtomically(file, "y", settings_file::MissingFolder::Fail, c.kind), 0);
        EXPECT_EQ(modeOf(file), 0604u);
    }
    // And under no umask at all, a file others may read.
    ::umask(0);
    fs::remove(folder / "made.plist");
    EXPECT_EQ(settings_file::writeAtomically(folder / "made.plist", "x"), 0);
    EXPECT_EQ(modeOf(folder / "made.plist"), 0666u);
    platform::settings_file::setTemporaryMadeHook(nullptr);
    ::umask(saved);
    EXPECT_EQ(temporaryModes.size(), 2 * std::size(cases) + 1);
    for (const mode_t mode : temporaryModes)
        EXPECT_EQ(mode & 077, 0u) << std::oct << mode;
    // A real EEXIST is said as what it is, not as the refusal of a
    // special file.
    EXPECT_EQ(settings_file::saveErrorText(EEXIST), std::strerror(EEXIST));
    EXPECT_NE(settings_file::saveErrorText(settings_file::kNotAFile), std::strerror(EEXIST));
    fs::remove_all(folder);
}

// In a folder with a default ACL the kernel gives a new file that ACL, not
// what the umask leaves: a new file gets the mode and ACL that open(0666)
// gives there, though its temporary was made owner-only.
TEST(PropertyListWriter, ANewFileTakesTheFoldersDefaultAcl) {
    namespace fs = std::filesystem;
    namespace settings_file = platform::settings_file;
    const fs::path folder = ::testing::TempDir() + "writer-acl-" + std::to_string(::getpid());
    fs::remove_all(folder);
    fs::create_directories(folder);
    // user::rw- user:<65534>:rw- group::r-- mask::rw- other::r-- (the kernel's
    // little-endian form: version 2, then tag, permissions, id).
    const auto entry = [](unsigned tag, unsigned perm, unsigned id) {
        return std::vector<unsigned char>{
            static_cast<unsigned char>(tag),      0,
            static_cast<unsigned char>(perm),     0,
            static_cast<unsigned char>(id),       static_cast<unsigned char>(id >> 8),
            static_cast<unsigned char>(id >> 16), static_cast<unsigned char>(id >> 24)};
    };
    std::vector<unsigned char> acl{2, 0, 0, 0};
    for (const auto& e : {entry(0x01, 6, ~0u), entry(0x02, 6, 65534), entry(0x04, 4, ~0u),
                          entry(0x10, 6, ~0u), entry(0x20, 4, ~0u)})
        acl.insert(acl.end(), e.begin(), e.end());
    if (::setxattr(folder.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0) {
        const int err = errno;
        fs::remove_all(folder);
        GTEST_SKIP() << "no ACLs on this file system: " << std::strerror(err);
    }
    const mode_t saved = ::umask(077); // ignored where the folder has a default ACL
    const fs::path reference = folder / "reference";
    const int fd = ::open(reference.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const fs::path made = folder / "made";
    EXPECT_EQ(settings_file::writeAtomically(made, "x"), 0);
    ::umask(saved);
    const auto describe = [](const fs::path& file) {
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0);
        std::vector<unsigned char> access(256);
        const ssize_t n = ::getxattr(file.c_str(), "system.posix_acl_access", access.data(), access.size());
        access.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return std::pair{st.st_mode & 07777, access};
    };
    const auto expected = describe(reference);
    EXPECT_EQ(expected.first, 0664u); // the ACL's, not the umask's
    EXPECT_EQ(describe(made), expected);
    fs::remove_all(folder);
}

} // namespace
