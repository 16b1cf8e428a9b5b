#pragma once
// Other running copies of the program, as child processes: what a test of a
// store shared between copies starts. Each child gives up after 300 s, so a
// deadlock fails the test instead of hanging it; no child of a passing test
// comes near that, however slow or loaded the machine.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/SettingsFile.h"

namespace startest {

inline constexpr unsigned kChildGivesUpAfter = 300; // seconds

// The store lock's clock in copies that contend for it: time never moves on
// it, so a wait for the lock never runs out, while each poll still sleeps
// its few milliseconds for real. The program gives up on a lock after a
// couple of seconds, which a copy stalled in a slow disk write on a loaded
// machine can pass: that would fail the other copy and say nothing of the
// store. The child's alarm still ends a deadlock.
class UnendingLockWait final : public platform::Clock {
public:
    double now() const override { return 0; }
    void waitUntil(double deadline) override {
        if (deadline > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(std::min(deadline, 0.01)));
    }
    void wake() override {}
};

// The exit status of `body` run in one child process (a body reports
// failure with _exit(1)); -1 when the child could not run or did not exit.
inline int exitStatusOf(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(kChildGivesUpAfter);
        body();
        ::_exit(0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Runs `body` in one child process; true when it ended normally.
inline bool inChildProcess(const std::function<void()>& body) {
    return exitStatusOf(body) == 0;
}

// Runs `body(copy)` for copies 0 .. count-1, each in its own child process,
// all released at the same moment; true when every one ended normally. They
// wait for each other's store locks without limit (UnendingLockWait).
inline bool inCopiesAtOnce(int count, const std::function<void(int copy)>& body) {
    int go[2];
    if (::pipe(go) != 0) return false;
    std::vector<pid_t> copies;
    for (int copy = 0; copy < count; ++copy) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(kChildGivesUpAfter);
            static UnendingLockWait unending;
            platform::settings_file::StoreLock::setClock(&unending);
            ::close(go[1]);
            char c = 0;
            (void)!::read(go[0], &c, 1); // returns when the parent closes its end
            body(copy);
            ::_exit(0);
        }
        if (pid > 0) copies.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    bool allEnded = static_cast<int>(copies.size()) == count;
    for (const pid_t pid : copies) {
        int status = 0;
        allEnded =
            ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && allEnded;
    }
    return allEnded;
}

} // namespace startest
