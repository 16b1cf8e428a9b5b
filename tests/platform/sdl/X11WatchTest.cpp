#include "platform/sdl/X11Watch.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

void (*pipeDisposition())(int) {
    struct sigaction now {};
    sigaction(SIGPIPE, nullptr, &now);
    return now.sa_handler;
}

void programsOwnHandler(int) {}

// A write on a connection the server has just closed must fail, not end the
// process; the program's own choice for SIGPIPE is its own.
TEST(X11WatchPipe, IgnoredWhileWatchingWhereItWasTheDefaultAndAProgramsOwnIsLeftAlone) {
    const struct {
        void (*before)(int);
        void (*during)(int);
    } cases[] = {
        {SIG_DFL, SIG_IGN},
        {SIG_IGN, SIG_IGN},
        {programsOwnHandler, programsOwnHandler},
    };
    for (const auto& c : cases) {
        std::signal(SIGPIPE, c.before);
        {
            platform::X11Watch watch;
            EXPECT_EQ(pipeDisposition(), c.during);
        }
        EXPECT_EQ(pipeDisposition(), c.before);
    }
    std::signal(SIGPIPE, SIG_DFL);
}

} // namespace
