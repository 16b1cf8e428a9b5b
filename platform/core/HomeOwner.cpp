#include "platform/core/HomeOwner.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <grp.h>
#include <linux/capability.h>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

// The environment's folders the program writes in, as it reads them.
constexpr const char* kFolderVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};

// Who owns something on the way to a folder other than root, and the group
// of the thing nearest the folder that they own.
using Owners = std::map<uid_t, gid_t>;

// Every name on the way to `path` that exists, the links as well as where
// they lead: the owner of any of them can put something else below it.
// True when any is another user's.
bool addOwnersAlong(const fs::path& path, Owners& owners) {
    bool others = false;
    auto walk = [&owners, &others](const fs::path& p) {
        fs::path prefix;
        for (const fs::path& part : p) {
            if (part.empty()) continue; // a trailing separator
            prefix /= part;
            struct stat st {};
            if (::lstat(prefix.c_str(), &st) != 0) return;
            if (st.st_uid == 0) continue;
            owners[st.st_uid] = st.st_gid;
            others = true;
        }
    };
    walk(path);
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(path, ec);
    if (!ec) walk(resolved);
    return others;
}

std::string describeUser(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    std::string out = "uid " + std::to_string(uid);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        out = "user " + std::string(found->pw_name) + ", " + out;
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
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    const bool known = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found;
    // A user the system knows has the groups it gives them; one it does not
    // know has the folder's group alone.
    const gid_t gid = known ? found->pw_gid : folderGroup;
    *groupOut = gid;
    if (known) {
        if (::initgroups(found->pw_name, gid) != 0)
            return std::string("cannot take the user's groups (") + std::strerror(errno) + ")";
    } else if (::setgroups(1, &gid) != 0) {
        return std::string("cannot set the groups (") + std::strerror(errno) + ")";
    }
    if (::setresgid(gid, gid, gid) != 0)
        return std::string("cannot take the group (") + std::strerror(errno) + ")";
    if (::setresuid(uid, uid, uid) != 0)
        return std::string("cannot take the user (") + std::strerror(errno) + ")";
    uid_t ru = 0, eu = 0, su = 0;
    gid_t rg = 0, eg = 0, sg = 0;
    if (::getresuid(&ru, &eu, &su) != 0 || ru != uid || eu != uid || su != uid ||
        ::getresgid(&rg, &eg, &sg) != 0 || rg != gid || eg != gid || sg != gid)
        return "the user and group did not change throughout";
    // The one test that matters: root's rights cannot come back.
    if (::setresuid(0, 0, 0) == 0 || (gid != 0 && ::setresgid(0, 0, 0) == 0))
        return "root's rights could be taken back";
    if (!holdsNoCapability()) return "root's capabilities are still held";
    return {};
}

} // namespace

HomeOwnerSwitch becomeOwnerOfHome() {
    HomeOwnerSwitch out;
    if (::geteuid() != 0) return out;
    Owners owners;
    std::string folders;
    for (const char* variable : kFolderVariables) {
        const char* value = std::getenv(variable);
        if (!value || value[0] != '/') continue;
        if (addOwnersAlong(value, owners))
            folders += (folders.empty() ? "" : ", ") + std::string(variable) + "=" + value;
    }
    if (owners.empty()) return out;
    if (owners.size() > 1) {
        std::string who;
        for (const auto& [uid, gid] : owners)
            who += (who.empty() ? "" : ", ") + describeUser(uid);
        out.outcome = HomeOwnerSwitch::Outcome::Refused;
        out.message = "run as root with folders of several other users (" + who + "; " + folders +
                      "): not starting as root, nor as any one of them";
        return out;
    }
    const auto [uid, folderGroup] = *owners.begin();
    gid_t gid = folderGroup;
    if (const std::string failed = become(uid, folderGroup, &gid); !failed.empty()) {
        out.outcome = HomeOwnerSwitch::Outcome::Refused;
        out.message = "run as root with the folders of " + describeUser(uid) + " (" + folders +
                      "), and cannot become that user: " + failed + "; not starting as root there";
        return out;
    }
    out.outcome = HomeOwnerSwitch::Outcome::Switched;
    out.uid = uid;
    out.gid = gid;
    out.message =
        "run as root with the folders of " + describeUser(uid) + " (" + folders + "): running as that user";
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

bool runAsOwnerOfHome(const char* program) {
    const HomeOwnerSwitch result = becomeOwnerOfHome();
    if (!result.message.empty()) std::fprintf(stderr, "%s: %s\n", program, result.message.c_str());
    return result.outcome != HomeOwnerSwitch::Outcome::Refused;
}

} // namespace platform
