/*
 * Checks openRegularFile and both forms of readWholeFile against paths built in a fresh temporary
 * directory to fail in different ways. The paths are a missing name, a path under a regular file,
 * a dangling link, the directory itself, a FIFO, a link to it and /dev/null. Each must give its
 * kind, a text naming the path and the system's words, and a reason without the path. A regular
 * file then reads back with kind None.
 */
#include "platform/core/ReadFile.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Kind = platform::FileError::Kind;

// Each thing that may stand at a path, the kind of failure it is and the
// words said for it; readers decide by the kind alone.
TEST(ReadFile, FailuresAreToldApartByKind) {
    std::string pattern = (fs::temp_directory_path() / "star-readfile-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the writable buffer in place.
    const fs::path dir = ::mkdtemp(pattern.data());
    std::ofstream(dir / "file.bin") << "abc";
    // Opening a FIFO for reading blocks until a writer appears, so the test would hang if the code
    // waited on it.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink(dir / "gone", dir / "dangling");
    fs::create_symlink(dir / "pipe", dir / "link-to-pipe");

    const struct {
        std::string path;
        Kind kind;
        const char* says;
    } cases[] = {
        {(dir / "missing").string(), Kind::Missing, "No such file"},
        {(dir / "file.bin/inside").string(), Kind::Missing, "Not a directory"},
        {(dir / "dangling").string(), Kind::Missing, "No such file"},
        {dir.string(), Kind::NotRegular, "not a regular file"},
        {(dir / "pipe").string(), Kind::NotRegular, "not a regular file"}, // never waited on
        {(dir / "link-to-pipe").string(), Kind::NotRegular, "not a regular file"},
        {"/dev/null", Kind::NotRegular, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        platform::FileError error;
        EXPECT_EQ(platform::openRegularFile(c.path, &error), -1);
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_NE(error.text.find(c.path), std::string::npos) << error.text;
        EXPECT_NE(error.text.find(c.says), std::string::npos) << error.text;
        EXPECT_NE(error.reason().find(c.says), std::string::npos) << error.reason();
        EXPECT_EQ(error.reason().find(c.path), std::string::npos) << "the reason alone names no path";

        platform::FileError wholeError;
        EXPECT_FALSE(platform::readWholeFile(c.path, &wholeError));
        EXPECT_EQ(wholeError.kind, c.kind);
        std::string text;
        // The overload taking a string gets the same text that FileError carries.
        EXPECT_FALSE(platform::readWholeFile(c.path, &text));
        EXPECT_EQ(text, wholeError.text);
    }

    platform::FileError error;
    const auto data = platform::readWholeFile((dir / "file.bin").string(), &error);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->begin(), data->end()), "abc");
    EXPECT_EQ(error.kind, Kind::None);
    fs::remove_all(dir);
}

} // namespace
