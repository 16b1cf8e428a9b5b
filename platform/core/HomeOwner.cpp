#include "platform/core/HomeOwner.h"

#include "platform/core/UserFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <grp.h>
#include <linux/capability.h>
#include <map>
#include <set>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

// The kernel's own bound on the links met resolving one path.
constexpr int kMaxLinks = 40;

// What the walks found: who owns something on the way (other than root),
// with the group of the last thing met that they own; root's folders others
// may write; and a path that cannot be followed to its end.
struct Findings {
    std::map<uid_t, gid_t> owners;
    // Each once, though several places lead through it.
    std::set<std::string> openToOthers;
    std::string unfollowable;
};

bool othersMayWrite(const struct stat& st) {
    return S_ISDIR(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// One part on the way. Another user's part is theirs to change: a folder's
// names, a link's target, a file's content. Root's folder that a group or
// everyone may write without the sticky bit lets them rename and replace
// any name in it; with the sticky bit only their own names, which count as
// theirs when met. (A link's mode means nothing, and a file's content is
// written whole or read as outside input, so only folders count so.)
bool judge(const fs::path& part, const struct stat& st, Findings& found) {
    if (st.st_uid != 0) {
        found.owners[st.st_uid] = st.st_gid;
        return true;
    }
    if (othersMayWrite(st) && !(st.st_mode & S_ISVTX)) {
        found.openToOthers.insert(part.string());
        return true;
    }
    return false;
}

// Walks `path` (absolute) from "/" one part at a time, as the kernel
// resolves it, following each link one step: the link and every part of
// where it leads are judged. A part not made yet is judged by the folder
// it would be made in, the last part met; in a folder where others may make
// names (a sticky one) such a name could be theirs by the time it is made,
// so it counts as open to others. True when anything counted.
bool walk(const fs::path& path, Findings& found) {
    bool counted = false;
    std::deque<fs::path> rest;
    for (const fs::path& part : path.relative_path())
        if (!part.empty()) rest.push_back(part);
    fs::path current = "/";
    struct stat st {};
    if (::lstat("/", &st) != 0) return false;
    counted |= judge(current, st, found);
    struct stat currentStat = st;
    int links = 0;
    while (!rest.empty()) {
        const fs::path part = rest.front();
        rest.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            // `current` holds no link: its parent is the real one.
            current = current.parent_path();
            if (::lstat(current.c_str(), &currentStat) != 0) return counted;
            continue;
        }
        const fs::path next = current / part;
        if (::lstat(next.c_str(), &st) != 0) {
            if (errno == ENOENT && othersMayWrite(currentStat)) {
                found.openToOthers.insert(next.string() + " (not made yet)");
                counted = true;
            }
            return counted;
        }
        counted |= judge(next, st, found);
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks) {
                found.unfollowable = path.string() + " leads through more than " + std::to_string(kMaxLinks) +
                                     " links (a loop of links)";
                return true;
            }
            std::error_code ec;
            const fs::path target = fs::read_symlink(next, ec);
            if (ec || target.empty()) {
                found.unfollowable = "the link " + next.string() + " cannot be read (" +
                                     (ec ? ec.message() : std::string("it is empty")) + ")";
                return true;
            }
            for (auto it = std::prev(target.end());; --it) {
                if (!it->empty() && *it != "/") rest.push_front(*it);
                if (it == target.begin()) break;
            }
            if (target.is_absolute()) {
                current = "/";
                if (::lstat("/", &currentStat) != 0) return counted;
            }
            continue;
        }
        // Nothing is made below a file.
        if (!S_ISDIR(st.st_mode)) return counted;
        current = next;
        currentStat = st;
    }
    return counted;
}

std::string describeUser(uid_t uid) {
    std::string out = "uid " + std::to_string(uid);
    if (const auto account = lookUpUser(uid); account && !account->name.empty())
        out = "user " + account->name + ", " + out;
    return out;
}

// The process's capabilities, effective or permitted, are all gone.
bool holdsNoCapability() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (const auto& d : data) {
        if (d.effective != 0 || d.permitted != 0) return false;
    }
    return true;
}

// Becomes `uid` for good: supplementary groups, group, then user (a process
// no longer root may not change its groups). Empty, or what failed.
std::string become(uid_t uid, gid_t folderGroup, gid_t* groupOut) {
    int lookupError = 0;
    const std::optional<UserAccount> account = lookUpUser(uid, &lookupError);
    // A user whose entry cannot be read is not taken for one without.
    if (!account && lookupError != 0)
        return std::string("cannot read the user's entry (") + std::strerror(lookupError) + ")";
    // A user the system knows has the groups it gives them; one it does not
    // know has the folder's group alone, and never root's.
    if (!account && folderGroup == 0)
        return "the user has no entry in the system's user database and the folder's group is root's";
    const gid_t gid = account ? account->group : folderGroup;
    *groupOut = gid;
    if (account) {
        if (::initgroups(account->name.c_str(), gid) != 0)
            return std::string("cannot take the user's groups (") + std::strerror(errno) + ")";
    } else if (::setgroups(1, &gid) != 0) {
        return std::string("cannot set the groups (") + std::strerror(errno) + ")";
    }
    if (::setresgid(gid, gid, gid) != 0)
        return std::string("cannot take the group (") + std::strerror(errno) + ")";
    if (::setresuid(uid, uid, uid) != 0)
        return std::string("cannot take the user (") + std::strerror(errno) + ")";
    // The kernel makes a process that changed its user undumpable unless
    // the system says otherwise (fs.suid_dumpable); this one never is: its
    // memory holds what root read, and the user may not attach to it.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0 || ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0)
        return "the process cannot be made undumpable";
    uid_t ru = 0, eu = 0, su = 0;
    gid_t rg = 0, eg = 0, sg = 0;
    if (::getresuid(&ru, &eu, &su) != 0 || ru != uid || eu != uid || su != uid ||
        ::getresgid(&rg, &eg, &sg) != 0 || rg != gid || eg != gid || sg != gid)
        return "the user and group did not change throughout";
    // The one test that matters: root's rights cannot come back, the user's
    // nor the group's.
    if (::setresuid(0, 0, 0) == 0 || ::setresgid(0, 0, 0) == 0) return "root's rights could be taken back";
    if (!holdsNoCapability()) return "root's capabilities are still held";
    return {};
}

// The GL library keeps its compiled shaders below its cache folder, which it
// finds on its own (the real user's home from the user database, not
// $HOME): pointed at the folder the walk judged, it writes nowhere else.
// Without a folder it keeps no cache. Both names each variable has had.
void pinGlCache(const fs::path& cache) {
    if (cache.empty()) {
        ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        ::setenv("MESA_GLSL_CACHE_DISABLE", "true", 1);
        return;
    }
    ::setenv("MESA_SHADER_CACHE_DIR", cache.c_str(), 1);
    ::setenv("MESA_GLSL_CACHE_DIR", cache.c_str(), 1);
}

} // namespace

HomeOwnerSwitch becomeOwnerOfHome(const fs::path& stateFile) {
    HomeOwnerSwitch out;
    if (::geteuid() != 0) return out;
    const UserFolders folders = userFolders();
    Findings found;
    std::string where;
    auto look = [&](const std::string& name, const fs::path& folder) {
        if (walk(folder, found)) where += (where.empty() ? "" : ", ") + name + " " + folder.string();
    };
    for (const auto& [name, folder] : folders.written())
        look(name, folder);
    if (!stateFile.empty()) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(stateFile, ec);
        look("state file", ec ? stateFile : absolute);
    }
    // Every later reader (the stores, after the switch too, when the real
    // user's home is another) finds the home judged here, and the GL library
    // its cache there.
    if (!folders.home.empty()) ::setenv("HOME", folders.home.c_str(), 1);
    pinGlCache(folders.cache);
    auto refuse = [&out](std::string message) {
        out.outcome = HomeOwnerSwitch::Outcome::Refused;
        out.message = std::move(message);
        return out;
    };
    if (!found.unfollowable.empty())
        return refuse("run as root where " + found.unfollowable + ": not starting as root there");
    if (found.owners.size() > 1) {
        std::string who;
        for (const auto& [uid, gid] : found.owners)
            who += (who.empty() ? "" : ", ") + describeUser(uid);
        return refuse("run as root with folders of several other users (" + who + "; " + where +
                      "): not starting as root, nor as any one of them");
    }
    if (found.owners.empty()) {
        if (found.openToOthers.empty()) return out;
        std::string open;
        for (const std::string& part : found.openToOthers)
            open += (open.empty() ? "" : ", ") + part;
        return refuse("run as root with folders that others may write (" + open +
                      ") and no one user whose they are: not starting as root there");
    }
    const auto [uid, folderGroup] = *found.owners.begin();
    gid_t gid = folderGroup;
    if (const std::string failed = become(uid, folderGroup, &gid); !failed.empty())
        return refuse("run as root with the folders of " + describeUser(uid) + " (" + where +
                      "), and cannot become that user: " + failed + "; not starting as root there");
    out.outcome = HomeOwnerSwitch::Outcome::Switched;
    out.uid = uid;
    out.gid = gid;
    out.message =
        "run as root with the folders of " + describeUser(uid) + " (" + where + "): running as that user";
    return out;
}

std::string unreadableDisplayKey() {
    const char* key = std::getenv("XAUTHORITY");
    if (!key || !*key || ::access(key, R_OK) == 0) return {};
    return std::string("the display's key XAUTHORITY=") + key + " cannot be read as " +
           describeUser(::geteuid()) + " (" + std::strerror(errno) +
           "): root's key is root's alone; give the user a key of their own (xauth), or let them start the "
           "game";
}

bool runAsOwnerOfHome(const char* program, const fs::path& stateFile) {
    const HomeOwnerSwitch result = becomeOwnerOfHome(stateFile);
    if (!result.message.empty()) std::fprintf(stderr, "%s: %s\n", program, result.message.c_str());
    return result.outcome != HomeOwnerSwitch::Outcome::Refused;
}

} // namespace platform
