// Stands in for the user's code in a root run that became the user where the
// program cannot start itself again: it hides /proc, starts as a program's
// main does, then, as whoever it now is, looks through its stack, from its
// callers' frames to the top (where the kernel put the environment it was
// started with), for each line of the file named by its one argument.
// Stdout: "uid <n>", then "found <line>" for each line found there.
//
//   start-environment-probe <file of lines to look for>

#include "platform/privileged/HomeOwner.h"

#include <sched.h>
#include <sys/auxv.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Plain reads, outside the address checker's view: the frames between here
// and the top belong to no one object.
__attribute__((no_sanitize("address"))) __attribute__((noinline)) bool
onTheStack(const char* from, const char* to, const std::string& text) {
    const std::size_t size = text.size();
    for (const char* at = from; at + size <= to; ++at) {
        std::size_t i = 0;
        while (i < size && at[i] == text[i])
            ++i;
        if (i == size) return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    // Long lines, in the heap: nothing looked for is put on the stack here.
    std::vector<std::string> lines;
    std::ifstream in(argv[1]);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0 || ::access("/proc/self/exe", F_OK) == 0)
        ::_exit(77);
    if (!platform::runAsOwnerOfHome("probe", {}, {.argv = argv})) ::_exit(5);
    // From main's own frame up: the calls made since (the start's) left
    // their dead frames below it.
    const auto* from = static_cast<const char*>(__builtin_frame_address(0));
    const auto* execName = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (!execName || execName < from) ::_exit(6);
    const char* top = execName + std::strlen(execName) + 1;
    // Every look first: what is said goes through buffers on the stack.
    std::vector<bool> found;
    for (const std::string& line : lines)
        found.push_back(onTheStack(from, top, line));
    std::printf("uid %u\n", static_cast<unsigned>(::geteuid()));
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (found[i]) std::printf("found %s\n", lines[i].c_str());
    std::fflush(stdout);
    // No leak check: without /proc it cannot look.
    ::_exit(0);
}
