// The --state-file writer: regular files replaced whole, FIFOs and devices
// written as they are and never replaced, other kinds refused, and only the
// writer's own abandoned temporaries removed at start.
#include "app/StateFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using app::StateFileWriter;

class StateFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "statefile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        dir_ = name;
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string readFile(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Everything the pipe holds now.
    static std::string drain(int fd) {
        std::string out;
        char buf[4096];
        ssize_t n = 0;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            out.append(buf, static_cast<std::size_t>(n));
        return out;
    }
    static int lines(const std::string& text) {
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
    // What a writer of `file` says on stderr over a short game's two lines.
    static std::string stderrOfShortGame(const fs::path& file) {
        ::testing::internal::CaptureStderr();
        {
            StateFileWriter writer(file);
            writer.write("menu:main");
            writer.write("quit");
        }
        return ::testing::internal::GetCapturedStderr();
    }
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir_))
            out.insert(entry.path().filename().string());
        return out;
    }

    fs::path dir_;
};

TEST_F(StateFileTest, AFifoIsWrittenAsItIsAndNeverHoldsUpTheGame) {
    const fs::path fifo = dir_ / "state";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string wide(999, 'x');
    ::testing::internal::CaptureStderr();
    std::string read;
    {
        StateFileWriter writer(fifo);
        // Nobody reads yet: the line is skipped, the call returns.
        writer.write("menu:language");

        // A reader sees every line from then on.
        int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        writer.write("menu:main");
        writer.write("menu:play");
        EXPECT_EQ(drain(reader), "menu:main\nmenu:play\n");

        // The reader goes (the game is not ended by the broken pipe) and a
        // new one comes.
        ::close(reader);
        writer.write("menu:options");
        writer.write("menu:theme");
        reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        writer.write("menu:main");

        // A reader that falls behind: whole lines are skipped, never half.
        ASSERT_GT(::fcntl(reader, F_SETPIPE_SZ, 4096), 0);
        for (int i = 0; i < 10; ++i)
            writer.write(wide);
        read = drain(reader);
        writer.write("quit");
        read += drain(reader);
        ::close(reader);
        EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(read.starts_with("menu:main\n")) << read.substr(0, 40);
    EXPECT_TRUE(read.ends_with("quit\n"));
    const std::string middle = read.substr(10, read.size() - 15);
    EXPECT_GT(middle.size(), 0u);
    EXPECT_LT(middle.size(), 10 * (wide.size() + 1));
    EXPECT_EQ(middle.find_first_not_of(wide + "\n"), std::string::npos);
    EXPECT_EQ(middle.size() % (wide.size() + 1), 0u) << "a line was cut";
    // Once for no reader, once for the reader behind; nothing else.
    EXPECT_EQ(lines(err), 2) << err;
    EXPECT_NE(err.find("nobody reads"), std::string::npos) << err;
    EXPECT_NE(err.find("does not keep up"), std::string::npos) << err;
    EXPECT_EQ(names(), std::set<std::string>{"state"});
}

TEST_F(StateFileTest, ACharacterDeviceIsWrittenAsItIs) {
    // The null and the full device, made here: the machine's own are never
    // risked.
    const fs::path null = dir_ / "null";
    const fs::path full = dir_ / "full";
    if (::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        ::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "no device node can be made here (" << std::strerror(errno) << ")";
    EXPECT_EQ(stderrOfShortGame(null), "");
    EXPECT_TRUE(fs::is_character_file(null));

    // A device that refuses the line: said once, left as it is.
    const std::string err = stderrOfShortGame(full);
    EXPECT_EQ(lines(err), 1) << err;
    EXPECT_NE(err.find(std::strerror(ENOSPC)), std::string::npos) << err;
    EXPECT_TRUE(fs::is_character_file(full));
    EXPECT_EQ(names(), (std::set<std::string>{"full", "null"}));
}

TEST_F(StateFileTest, OnlyFilesFifosAndCharacterDevicesAreStateFiles) {
    const fs::path socketPath = dir_ / "socket";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::ofstream(dir_ / "plain") << "x";
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_symlink("plain", dir_ / "link");

    for (const fs::path& ok : {dir_ / "missing", dir_ / "plain", dir_ / "fifo", dir_ / "link"})
        EXPECT_EQ(app::stateFileRefusal(ok), "") << ok;
    EXPECT_NE(app::stateFileRefusal(""), "");
    EXPECT_NE(app::stateFileRefusal(dir_), "");
    EXPECT_NE(app::stateFileRefusal(socketPath).find("socket"), std::string::npos);

    // A socket put there after the start: said once, left as it is.
    const std::string err = stderrOfShortGame(socketPath);
    EXPECT_EQ(lines(err), 1) << err;
    EXPECT_EQ(fs::status(socketPath).type(), fs::file_type::socket);
    ::close(sock);

    const fs::path block = dir_ / "block";
    if (::mknod(block.c_str(), S_IFBLK | 0600, makedev(7, 0)) != 0)
        GTEST_SKIP() << "no block device node can be made here (" << std::strerror(errno) << ")";
    EXPECT_NE(app::stateFileRefusal(block).find("block device"), std::string::npos);
}

TEST_F(StateFileTest, StartUpRemovesOnlyTheWritersAbandonedTemporaries) {
    // The user's files beside the state file, however much they look like
    // temporaries, and a temporary of a run that was killed.
    const std::set<std::string> users = {"state.123456", "state.Backup", "state.v2Save", "state.tmp-abcdef"};
    for (const auto& name : users) {
        std::ofstream(dir_ / name) << "the user's\n";
        fs::permissions(dir_ / name, fs::perms::owner_read | fs::perms::owner_write);
    }
    std::ofstream(dir_ / ".state.star-capture-save-Ab12Cd") << "menu:ma";
    // A running copy's save holds its temporary: it stays.
    const fs::path held = dir_ / ".state.star-capture-save-HELD01";
    std::ofstream(held) << "menu:pl";
    const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    StateFileWriter writer(dir_ / "state");
    std::set<std::string> expected = users;
    expected.insert(held.filename().string());
    EXPECT_EQ(names(), expected);
    for (const auto& name : users)
        EXPECT_EQ(readFile(dir_ / name), "the user's\n") << name;

    // Written whole, through a link that stays a link, to a file that keeps
    // its permissions (a script of another user may read it).
    std::ofstream(dir_ / "elsewhere") << "earlier\n";
    const fs::perms readable =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(dir_ / "elsewhere", readable);
    fs::create_symlink("elsewhere", dir_ / "state");
    writer.write("menu:main");
    EXPECT_TRUE(fs::is_symlink(dir_ / "state"));
    EXPECT_EQ(readFile(dir_ / "elsewhere"), "menu:main\n");
    EXPECT_EQ(fs::status(dir_ / "elsewhere").permissions(), readable);
    expected.insert({"state", "elsewhere"});
    EXPECT_EQ(names(), expected);
    ::close(fd);
}

} // namespace
