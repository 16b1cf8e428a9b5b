#include "platform/core/FileOwner.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/UniqueFd.h"

namespace platform::file_owner {

namespace fs = std::filesystem;

namespace {

// A folder to look up names in or make them in, without needing to read it.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// The owner `made` should have, in a folder owned by `folder`: none when the
// folder is the process's own, or `made` is not.
bool shouldGive(const struct stat& folder, const struct stat& made) {
    const uid_t self = ::geteuid();
    if (folder.st_uid == self || made.st_uid != self) return false;
    // A file with another name elsewhere may be a link planted to one of
    // the process's files: only a file named here alone is given away.
    if (!S_ISDIR(made.st_mode) && made.st_nlink != 1) return false;
    return made.st_uid != folder.st_uid || made.st_gid != folder.st_gid;
}

} // namespace

void giveToFolderOwner(int fd, int folderFd) {
    struct stat folder {
    }, made{};
    if (fd < 0 || folderFd < 0 || ::fstat(folderFd, &folder) != 0 || ::fstat(fd, &made) != 0) return;
    if (!shouldGive(folder, made)) return;
    // EPERM for any process that may not give files away: it keeps them.
    (void)::fchown(fd, folder.st_uid, folder.st_gid);
}

void giveToFolderOwner(int fd, const fs::path& folder) {
    const UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), kFolderFlags));
    giveToFolderOwner(fd, dir.fd);
}

int makeFolders(const fs::path& folder) {
    if (folder.empty()) return 0;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    UniqueFd dir(::open(folder.is_absolute() ? "/" : ".", kFolderFlags));
    if (dir.fd < 0) return errno;
    for (const fs::path& part : folder.relative_path()) {
        const std::string name = part.string();
        if (name.empty()) continue; // a trailing separator
        int next = ::openat(dir.fd, name.c_str(), kFolderFlags);
        if (next < 0 && errno == ENOENT) {
            if (::mkdirat(dir.fd, name.c_str(), 0777) == 0) {
                // Opened without following links: a link put at the new
                // name since is refused, not followed and given away.
                next = ::openat(dir.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (next < 0) return errno;
                giveToFolderOwner(next, dir.fd);
            } else if (errno == EEXIST) {
                // Made meanwhile by someone else: used as it is.
                next = ::openat(dir.fd, name.c_str(), kFolderFlags);
            } else {
                return errno;
            }
        }
        if (next < 0) return errno;
        dir.reset(next);
    }
    return 0;
}

void giveMadeFolderToOwner(const fs::path& folder) {
    const fs::path parent = folder.parent_path();
    const std::string name = folder.filename().string();
    if (name.empty()) return;
    const UniqueFd up(::open(parent.empty() ? "." : parent.c_str(), kFolderFlags));
    if (up.fd < 0) return;
    const UniqueFd dir(::openat(up.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat above {
    }, own{};
    if (dir.fd < 0 || ::fstat(up.fd, &above) != 0 || ::fstat(dir.fd, &own) != 0) return;
    if (!shouldGive(above, own)) return;
    // What is in it first: once the folder is the user's, its names are
    // theirs to change.
    const int listFd = ::dup(dir.fd);
    if (listFd < 0) return;
    if (DIR* list = ::fdopendir(listFd)) {
        while (const dirent* entry = ::readdir(list)) {
            const std::string entryName = entry->d_name;
            if (entryName == "." || entryName == "..") continue;
            struct stat st {};
            if (::fstatat(dir.fd, entryName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (!shouldGive(above, st)) continue;
            (void)::fchownat(dir.fd, entryName.c_str(), above.st_uid, above.st_gid, AT_SYMLINK_NOFOLLOW);
        }
        ::closedir(list);
    } else {
        ::close(listFd);
    }
    (void)::fchown(dir.fd, above.st_uid, above.st_gid);
}

} // namespace platform::file_owner
