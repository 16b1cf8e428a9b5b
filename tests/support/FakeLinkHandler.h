#pragma once
// A stand-in for the desktop's link handler, for the tests of links opened
// in other applications.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tests/platform/services/ServiceTestSupport.h"
#include "tests/support/ScopedEnv.h"

namespace startest {

// A stand-in for the desktop's handler, alone on the PATH: it notes its
// argument and whether it inherited a descriptor of the test's, then waits
// for the test's answer on a FIFO: an exit status, or "kill" to die of a
// signal. Should the opener wait for it, a watchdog answers "0" after a
// minute, so the test fails rather than hangs.
class FakeLinkHandler {
public:
    static constexpr int kTestDescriptor = 100; // above any the shell uses

    explicit FakeLinkHandler(bool installed) : path_("PATH", dir.path.c_str()) {
        const std::filesystem::path answers = dir.path / "answers";
        EXPECT_EQ(::mkfifo(answers.c_str(), 0600), 0) << std::strerror(errno);
        // Read and write, so neither end waits for the other to open; no
        // close-on-exec, as a library's careless descriptor would be.
        const int fd = ::open(answers.c_str(), O_RDWR);
        fifo_ = ::fcntl(fd, F_DUPFD, kTestDescriptor);
        ::close(fd);
        EXPECT_EQ(fifo_, kTestDescriptor);
        if (!installed) return;
        const std::string d = dir.path.string();
        writeText(dir.path / "xdg-open", "#!/bin/sh\n"
                                         "[ -e /proc/$$/fd/" +
                                             std::to_string(kTestDescriptor) + " ] && echo leaked > '" + d +
                                             "/leaked'\n"
                                             "printf '%s|%s' \"$1\" \"$#\" > '" +
                                             d +
                                             "/argument'\n"
                                             "read answer < '" +
                                             d +
                                             "/answers'\n"
                                             "[ \"$answer\" = kill ] && kill -KILL $$\n"
                                             "exit \"$answer\"\n");
        std::filesystem::permissions(dir.path / "xdg-open", std::filesystem::perms::owner_all);
        watchdog_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!released_.wait_for(lock, std::chrono::minutes(1), [this] { return answered_; })) answer("0");
        });
    }
    ~FakeLinkHandler() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            answered_ = true;
        }
        released_.notify_all();
        if (watchdog_.joinable()) watchdog_.join();
        ::close(fifo_);
    }
    // The test's answer; false when the watchdog had to give one first.
    bool answer(const std::string& word) {
        const bool first = !answered_;
        answered_ = true;
        const std::string line = word + "\n";
        EXPECT_EQ(::write(fifo_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        return first;
    }
    bool answerFromTest(const std::string& word) {
        std::lock_guard<std::mutex> lock(mutex_);
        return answer(word);
    }
    std::string argument() const { return readText(dir.path / "argument"); }
    bool leaked() const { return std::filesystem::exists(dir.path / "leaked"); }

    TempFolder dir;

private:
    ScopedEnv path_;
    int fifo_ = -1;
    std::mutex mutex_;
    std::condition_variable released_;
    bool answered_ = false;
    std::thread watchdog_;
};

} // namespace startest
