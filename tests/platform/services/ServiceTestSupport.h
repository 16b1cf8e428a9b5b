#pragma once
// A private folder per test, removed afterwards, and a main run loop on a
// virtual clock for the services' answers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/core/RunLoop.h"

namespace startest {

class TempFolder {
public:
    TempFolder() {
        static int counter = 0;
        path = std::filesystem::temp_directory_path() /
               ("star-services-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

inline std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// The main run loop while it lives.
class MainLoop {
public:
    MainLoop() : loop(clock) { platform::RunLoop::setMainRunLoop(&loop); }
    ~MainLoop() { platform::RunLoop::setMainRunLoop(nullptr); }
    void drain() {
        for (int i = 0; i < 8; ++i)
            loop.runOnce();
    }
    platform::VirtualClock clock;
    platform::RunLoop loop;
};

} // namespace startest
