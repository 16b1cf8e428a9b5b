/*
 * Tests resourceNameBeside, which joins a name read from a resource file to that file's folder and
 * refuses names that would leave it. The first test checks the joins and the refusals as plain
 * strings. The second builds real files: a secret outside the root and a link that leads to it,
 * both from hostile::OutsideFile. It then checks that an absolute container lets none of them
 * through.
 */
#include "engine/support/ResourceName.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "tests/engine/support/HostileNames.h"

namespace fs = std::filesystem;

namespace {

using namespace std::string_literals;

TEST(ResourceName, NamesStayInTheFolderOfTheFileThatNamesThem) {
    const struct {
        const char* container;
        std::string name;
        const char* expected; // nullptr: refused
    } cases[] = {
        {"fonts/score.fnt", "score.png", "fonts/score.png"},
        {"fonts/score.fnt", "art/score.png", "fonts/art/score.png"},
        {"fonts/score.fnt", "./score.png", "fonts/./score.png"},
        {"fonts/score.fnt", "..score.png", "fonts/..score.png"}, // only a whole ".." component climbs
        {"score.fnt", "score.png", "score.png"},
        {"/opt/game/score.fnt", "score.png", "/opt/game/score.png"},
        {"/score.fnt", "score.png", "/score.png"},
        {"fonts/score.fnt", "", nullptr},
        {"fonts/score.fnt", "/etc/passwd", nullptr},
        {"score.fnt", "/etc/passwd", nullptr},
        {"fonts/score.fnt", "..", nullptr},
        {"fonts/score.fnt", "../score.png", nullptr},
        {"fonts/score.fnt", "art/../../score.png", nullptr},
        {"fonts/score.fnt", "art/..", nullptr},
        {"fonts/score.fnt", "score\0.png"s, nullptr},
    };
    // Names are joined as written, with "./" kept untidied, and a container with no folder yields
    // the name alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.container) + " names " + testing::PrintToString(c.name));
        std::string error;
        const std::optional<std::string> got = support::resourceNameBeside(c.container, c.name, &error);
        if (c.expected) {
            EXPECT_EQ(got, c.expected);
        } else {
            EXPECT_EQ(got, std::nullopt);
            EXPECT_NE(error.find("file name \""), std::string::npos) << error;
            // The refusal message must quote the name without carrying the embedded NUL into the
            // text.
            EXPECT_EQ(error.find('\0'), std::string::npos);
        }
    }
}

TEST(ResourceName, LinksBesideAFileNamedByAbsolutePathMayNotLeadOut) {
    std::string pattern = (fs::temp_directory_path() / "star-names-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    const std::uint8_t bytes[] = {1, 2, 3};
    // Creates the outside secret and the escape.png link in root/fonts; its destructor removes the
    // outside folder after root is removed below.
    const hostile::OutsideFile outside(root / "fonts", bytes);
    std::ofstream(root / "fonts" / "inside.png") << "x";
    // A link whose target stays in the same folder, to set against escape.png.
    fs::create_symlink("inside.png", root / "fonts" / "alias.png");
    const std::string container = (root / "fonts" / "score.fnt").string();

    for (const hostile::Case& c : outside.cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(support::resourceNameBeside(container, c.name), std::nullopt);
    }
    // Links that stay inside, and files not there yet, are names like any other.
    EXPECT_EQ(support::resourceNameBeside(container, "alias.png"), (root / "fonts" / "alias.png").string());
    // later.png does not exist, so a missing file passes as an ordinary name.
    EXPECT_EQ(support::resourceNameBeside(container, "later.png"), (root / "fonts" / "later.png").string());
    fs::remove_all(root);
}

} // namespace
