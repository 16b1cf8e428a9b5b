// A library a user planted, for the root-run tests: when any program loads
// it, it says so in "loaded" beside itself, with who the program is and what
// it holds open beyond the standard three. Copied under whatever name a
// library is looked for by.

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

__attribute__((constructor)) void sayLoaded() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&sayLoaded), &info) == 0 || !info.dli_fname) return;
    std::string folder(info.dli_fname);
    folder.erase(folder.rfind('/') + 1);
    std::string line = "loaded by uid " + std::to_string(::geteuid()) + ", holding";
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(fds);
        while (const dirent* entry = ::readdir(fds)) {
            const int fd = std::atoi(entry->d_name);
            if (entry->d_name[0] != '.' && fd > 2 && fd != own) line += " " + std::to_string(fd);
        }
        ::closedir(fds);
    }
    line += "\n";
    const int out = ::open((folder + "loaded").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (out < 0) return;
    (void)!::write(out, line.data(), line.size());
    ::close(out);
}

} // namespace
