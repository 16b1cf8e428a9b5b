#include "platform/privileged/HomeOwner.h"

#include "platform/audio/SoundOutputs.h"
#include "platform/core/ListEntries.h"
#include "platform/core/UniqueFd.h"
#include "platform/core/UserFolders.h"
#include "platform/privileged/KeptEnvironment.h"
#include "platform/privileged/RootMonitor.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <linux/capability.h>
#include <map>
#include <set>
#include <sys/auxv.h>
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
// may write, each once with the first reason met though several places lead
// through it; and a path that cannot be followed to its end.
struct Findings {
    std::map<uid_t, gid_t> owners;
    std::map<std::string, std::string> openToOthers;
    std::string unfollowable;
};

// How a place is used. A file or folder written or read at its own name
// (Reached) is steered by whoever owns it or the way to it: a name that
// others made in a sticky folder is theirs, and counts when met. A folder
// whose names a library reads or makes (its configuration, a cookie) is
// steered as well by whoever may make a name in it, the sticky bit or not.
enum class Use { Reached, NamesRead };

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
        found.openToOthers.emplace(part.string(), "a folder that others may write");
        return true;
    }
    return false;
}

// A part that cannot be looked at (not searchable, as a home on a network
// file system that takes root for nobody; a name too long) may be anyone's.
// In a user's folder that user already counts (the folder was judged on the
// way in). In root's folder the program must not go on.
bool unseen(const fs::path& part, int error, const struct stat& folder, Findings& found) {
    if (folder.st_uid == 0 && found.unfollowable.empty())
        found.unfollowable = part.string() + " cannot be looked at (" + std::strerror(error) + ")";
    return true;
}

// Walks `path` (absolute) from "/" one part at a time, as the kernel
// resolves it, following each link one step: the link and every part of
// where it leads are judged. Each step is taken from the folder held open
// before it (never a path of text, so no length limit applies, and ".."
// is the real parent). A part not made yet is judged by the folder it would
// be made in, the last part met; in a folder where others may make names (a
// sticky one) such a name could be theirs by the time it is made, so it
// counts as open to others. True when anything counted.
bool walk(const fs::path& path, Use use, Findings& found) {
    constexpr int kFolder = O_PATH | O_DIRECTORY | O_CLOEXEC;
    bool counted = false;
    std::deque<fs::path> rest;
    for (const fs::path& part : path.relative_path())
        if (!part.empty()) rest.push_back(part);
    fs::path current = "/";
    UniqueFd folder(::open("/", kFolder));
    struct stat currentStat {};
    if (folder.fd < 0 || ::fstat(folder.fd, &currentStat) != 0) return unseen("/", errno, currentStat, found);
    counted |= judge(current, currentStat, found);
    int links = 0;
    while (!rest.empty()) {
        const fs::path part = rest.front();
        rest.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            // `current` holds no link: its parent is the real one.
            current = current.parent_path();
            folder.reset(::openat(folder.fd, "..", kFolder));
            if (folder.fd < 0 || ::fstat(folder.fd, &currentStat) != 0)
                return unseen(current, errno, currentStat, found);
            continue;
        }
        const fs::path next = current / part;
        // The part itself, a link not followed: what is judged is what is
        // then held.
        UniqueFd held(::openat(folder.fd, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (held.fd < 0 || ::fstat(held.fd, &st) != 0) {
            if (errno != ENOENT) return unseen(next, errno, currentStat, found);
            if (othersMayWrite(currentStat)) {
                found.openToOthers.emplace(next.string(),
                                           "not made yet, in a folder where others may make names");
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
            // The kernel keeps a link's target shorter than this.
            std::vector<char> text(PATH_MAX + 1);
            const ssize_t length = ::readlinkat(held.fd, "", text.data(), text.size());
            if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) {
                found.unfollowable = "the link " + next.string() + " cannot be read (" +
                                     (length < 0 ? std::strerror(errno) : "it is empty or too long") + ")";
                return true;
            }
            const fs::path target(std::string(text.data(), static_cast<std::size_t>(length)));
            for (auto it = std::prev(target.end());; --it) {
                if (!it->empty() && *it != "/") rest.push_front(*it);
                if (it == target.begin()) break;
            }
            if (target.is_absolute()) {
                current = "/";
                folder.reset(::open("/", kFolder));
                if (folder.fd < 0 || ::fstat(folder.fd, &currentStat) != 0)
                    return unseen(current, errno, currentStat, found);
            }
            continue;
        }
        // Nothing is made below a file.
        if (!S_ISDIR(st.st_mode)) return counted;
        // Entered as a folder, as the kernel enters it on the way: a folder
        // mounted on demand (a network home) is mounted then, and what is
        // entered is judged too (a name swapped since for a link is refused
        // here, and counts as unseen).
        UniqueFd entered(::openat(folder.fd, part.c_str(), kFolder | O_NOFOLLOW));
        struct stat inside {};
        if (entered.fd < 0 || ::fstat(entered.fd, &inside) != 0)
            return unseen(next, errno, currentStat, found);
        if (inside.st_dev != st.st_dev || inside.st_ino != st.st_ino) counted |= judge(next, inside, found);
        current = next;
        currentStat = inside;
        folder.reset(entered.fd);
        entered.fd = -1;
    }
    // The folder named, when its names are read: root's, but others may make
    // names in it.
    if (use == Use::NamesRead && currentStat.st_uid == 0 && othersMayWrite(currentStat)) {
        found.openToOthers.emplace(current.string(),
                                   "a folder whose names are read, where others may make names");
        counted = true;
    }
    return counted;
}

struct Place {
    std::string name;
    fs::path path;
    Use use;
    std::string from; // the variable (or option) that led there
};

// Every place judged: the folders written (userFolders()), the home and
// every XDG folder whose names the libraries read or make (as a root run
// was seen to under strace: the sound library's ~/.alsoftrc and alsoft.conf
// in the config folders; the sound card library's ~/.asoundrc and
// ~/.config/alsa; the font library's ~/.fonts.conf, ~/.fonts,
// ~/.config/fontconfig, the fonts in the data folder and its cache in the
// cache folder; the GL library's ~/.drirc; the display's ~/.Xauthority and
// ~/.XCompose, and the cursor library's ~/.icons; the sound server client's
// ~/.pulse, ~/.config/pulse, its cookie, and the runtime folder it makes its
// own in), and each place the kept environment names (KeptEnvironment.h:
// the display's key and the program folders). Every value left names
// absolute paths: the kept environment holds no other.
std::vector<Place> placesJudged(const UserFolders& folders) {
    std::vector<Place> out;
    for (const UserFolders::Place& place : folders.written())
        out.push_back({place.name, place.path, Use::Reached, place.from});
    const auto xdg = [&](const char* name, const char* variable, const char* underHome) {
        std::string from;
        const fs::path folder = xdgBaseFolder(variable, folders, underHome, &from);
        if (!folder.empty()) out.push_back({name, folder, Use::NamesRead, from});
    };
    if (!folders.home.empty()) out.push_back({"home", folders.home, Use::NamesRead, folders.homeFrom});
    xdg("config folder", "XDG_CONFIG_HOME", ".config");
    xdg("data folder", "XDG_DATA_HOME", ".local/share");
    xdg("cache folder", "XDG_CACHE_HOME", ".cache");
    xdg("state folder", "XDG_STATE_HOME", ".local/state");
    xdg("runtime folder", "XDG_RUNTIME_DIR", nullptr);
    // Unset, the search lists are the system's own folders.
    for (const char* variable : {"XDG_CONFIG_DIRS", "XDG_DATA_DIRS"}) {
        if (const char* value = std::getenv(variable))
            for (const std::string_view entry : listEntries(value))
                if (entry.starts_with('/'))
                    out.push_back({variable, fs::path(entry), Use::NamesRead, std::string("$") + variable});
    }
    for (const KeptVariable& kept : keptPlaces()) {
        const std::string variable(kept.name);
        const char* value = std::getenv(variable.c_str());
        if (!value) continue;
        const Use use = kept.places == KeptPlaces::Reached ? Use::Reached : Use::NamesRead;
        const std::vector<std::string_view> paths =
            kept.places == KeptPlaces::Reached ? std::vector<std::string_view>{value} : listEntries(value);
        for (const std::string_view entry : paths)
            if (entry.starts_with('/')) out.push_back({variable, fs::path(entry), use, "$" + variable});
    }
    return out;
}

std::string describeUser(uid_t uid) {
    std::string out = "uid " + std::to_string(uid);
    if (const auto account = lookUpUser(uid); account && !account->name.empty())
        out = "user " + account->name + ", " + out;
    return out;
}

// The process's capabilities are all gone: effective, permitted,
// inheritable and ambient. One that cannot be read counts as held.
bool holdsNoCapability() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (const auto& d : data) {
        if (d.effective != 0 || d.permitted != 0 || d.inheritable != 0) return false;
    }
    // Ambient ones are asked one by one, up to the first the kernel does
    // not know.
    for (unsigned long cap = 0; cap < 64; ++cap) {
        const int held = ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, cap, 0, 0);
        if (held < 0) return errno == EINVAL && cap > 0;
        if (held != 0) return false;
    }
    return true;
}

// The real, effective and saved user are all `uid`, and the groups `gid`.
bool holdsOnly(uid_t uid, gid_t gid) {
    uid_t ru = 0, eu = 0, su = 0;
    gid_t rg = 0, eg = 0, sg = 0;
    return ::getresuid(&ru, &eu, &su) == 0 && ru == uid && eu == uid && su == uid &&
           ::getresgid(&rg, &eg, &sg) == 0 && rg == gid && eg == gid && sg == gid;
}

// Gives up every capability: ambient first (they live within the others),
// then effective, permitted and inheritable. A process may always lower its
// own.
bool dropCapabilities() {
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    return ::syscall(SYS_capset, &header, data) == 0;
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
    // Root's inheritable ones outlive the change of user.
    if (!dropCapabilities())
        return std::string("cannot give up its capabilities (") + std::strerror(errno) + ")";
    // The kernel makes a process that changed its user undumpable unless
    // the system says otherwise (fs.suid_dumpable); this one never is: its
    // memory holds what root read, and the user may not attach to it.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0 || ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0)
        return "the process cannot be made undumpable";
    if (!holdsOnly(uid, gid)) return "the user and group did not change throughout";
    // The one test that matters: root's rights cannot come back, the user's
    // nor the group's.
    if (::setresuid(0, 0, 0) == 0 || ::setresgid(0, 0, 0) == 0) return "root's rights could be taken back";
    if (!holdsNoCapability()) return "root's capabilities are still held";
    return {};
}

// Becomes the real user and group alone, for good, with no capability
// left, from a start with more rights than its user (set-user-id,
// set-group-id, file capabilities). The supplementary groups are the
// caller's as they came (a start changes none of them); the user database
// is not asked for more, which could give back a group the caller had given
// up. Root that started such a copy is root again: getting the ids it was
// started with back is no escape for root, who may become anyone. Empty, or
// what failed.
std::string becomeRealUser() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const uid_t effectiveUser = ::geteuid();
    const gid_t effectiveGroup = ::getegid();
    if (::setresgid(gid, gid, gid) != 0)
        return std::string("cannot take the real group (") + std::strerror(errno) + ")";
    if (::setresuid(uid, uid, uid) != 0)
        return std::string("cannot take the real user (") + std::strerror(errno) + ")";
    if (!holdsOnly(uid, gid)) return "the user and group did not change throughout";
    if (uid == 0) return {};
    if (!dropCapabilities())
        return std::string("cannot give up its capabilities (") + std::strerror(errno) + ")";
    if ((effectiveUser != uid && ::setresuid(effectiveUser, effectiveUser, effectiveUser) == 0) ||
        (effectiveGroup != gid && ::setresgid(effectiveGroup, effectiveGroup, effectiveGroup) == 0))
        return "the rights it was started with could be taken back";
    if (!holdsNoCapability()) return "capabilities are still held";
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

// Said of a start with more rights than its user.
constexpr const char* kMoreRights = " (set-user-id, set-group-id or file capabilities)";

// The kernel marks every start that gave the process more rights than its
// user alike: set-user-id, set-group-id, file capabilities. Ids that differ
// count too; a mark that cannot be read counts as set.
bool startedWithMoreRights() {
    errno = 0;
    const unsigned long secure = ::getauxval(AT_SECURE);
    if (secure != 0 || errno != 0) return true;
    return ::getuid() != ::geteuid() || ::getgid() != ::getegid();
}

// A program started again through /proc/self/exe is named "exe" by the
// kernel (the name it shows to ps, pgrep and killall): it takes its own
// name back, from its arguments.
void nameAfterArguments(char* const* argv) {
    char name[16] = {};
    if (!argv[0] || ::prctl(PR_GET_NAME, name, 0, 0, 0) != 0 || std::strcmp(name, "exe") != 0) return;
    const char* slash = std::strrchr(argv[0], '/');
    ::prctl(PR_SET_NAME, slash ? slash + 1 : argv[0], 0, 0, 0);
}

// Every descriptor above 2 came from whoever started the program: nothing
// of its own is open yet. One left open (root's file, from a shell's
// redirection) would stay open to the user the process becomes, and to
// whatever code it then loads.
void closeInheritedDescriptors() {
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) == 0) return;
    const long last = ::sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < (last > 0 ? last : 1024 * 1024); ++fd)
        ::close(static_cast<int>(fd));
}

// Root's working folder may be one the user could not reach by its path (a
// folder inside root's own): what the user's code loaded into the run (a
// library their configuration names) would find root's files there by
// relative names. The run goes on in the home judged, or "/": entered as
// the user, so the kernel decides with the user's rights. (The program's own
// relative paths were made absolute before the start.) Empty, or what
// failed.
std::string leaveRootsWorkingFolder(const fs::path& home) {
    if (!home.empty() && ::chdir(home.c_str()) == 0) return {};
    if (::chdir("/") == 0) return {};
    return std::string("cannot leave root's working folder for its home nor for / (") + std::strerror(errno) +
           ")";
}

// The variables a run sets itself once it is known whether it stays root
// (KeptEnvironment.h): every root run's session bus that is none, the
// system's PATH for a run that stays root, and every run's sound outputs.
void holdTheRunsOwnVariables(bool rootRun, bool staysRoot) {
    if (rootRun) ::setenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus, 1);
    if (staysRoot) ::setenv("PATH", kSystemPath, 1);
    holdSoundOutputs(staysRoot);
}

// The names a root run took out of its environment, each once: the first
// few, and how many more.
std::string namesTakenOut(const std::vector<std::string>& removed) {
    constexpr std::size_t kNamed = 6;
    std::vector<std::string> names;
    for (const std::string& name : removed)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    std::string out;
    for (std::size_t i = 0; i < names.size() && i < kNamed; ++i)
        out += (i ? ", " : "") + names[i];
    if (names.size() > kNamed) out += " and " + std::to_string(names.size() - kNamed) + " more";
    return out;
}

// A place for messages, with the variable or option that led there when
// its name does not say it.
std::string describePlace(const std::string& name, const fs::path& path, const std::string& from) {
    std::string out = name + " " + path.string();
    if (from != "$" + name) out += " from " + from;
    return out;
}

// The first place met, and how many more: the first is enough to see why,
// and the line stays short however many places there are.
std::string firstAndMore(const std::string& first, std::size_t more) {
    return more == 0 ? first : first + ", and " + std::to_string(more) + " more";
}

using Say = std::function<void(const std::string&)>;

HomeOwnerSwitch decide(const fs::path& stateFile, const ProgramStart& start, const Say& say) {
    HomeOwnerSwitch out;
    auto refuse = [&out](std::string message) {
        out.outcome = HomeOwnerSwitch::Outcome::Refused;
        out.message = std::move(message);
        return out;
    };
    dropWhatIsNoXdgFolder();
    // Started with more rights than its user, the environment and the
    // command line are the caller's: the program is the caller, whatever
    // they say.
    const bool moreRights = startedWithMoreRights();
    if (moreRights && start.closeInherited) closeInheritedDescriptors();
    if (moreRights) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (const std::string failed = becomeRealUser(); !failed.empty())
            return refuse("started with more rights than " + describeUser(uid) + kMoreRights +
                          ", and cannot become that user alone: " + failed + "; not starting");
        out.outcome = HomeOwnerSwitch::Outcome::Switched;
        out.uid = uid;
        out.gid = gid;
        out.message = std::string("started with more rights than its user") + kMoreRights + ": running as " +
                      describeUser(uid) + ", who started it";
        // Root that started such a copy is root again, and judged as root.
        if (uid != 0) return out;
        out = {};
    }
    if (::geteuid() != 0) return out;
    if (!moreRights && start.closeInherited) closeInheritedDescriptors();
    if (start.argv) nameAfterArguments(start.argv);
    const KeptEnvironment kept = keptEnvironment(environ);
    if (kept.changed()) {
        // Said once: before a start again (the new start has nothing to take
        // out), or as the run goes on in place; a refusal names what it
        // refuses for itself.
        bool said = false;
        const auto sayTakenOut = [&] {
            if (say && !said)
                say("run as root, it took out the variables (or values) it does not keep: " +
                    namesTakenOut(kept.removed));
            said = true;
        };
        // The loader took its settings from the environment before main, and
        // a library opened later is still looked for where they say: only a
        // new start with the kept environment is free of them. Without one
        // (no /proc, as in a chroot), an environment the loader read nothing
        // of is made here.
        if (start.argv) {
            constexpr const char* kSelf = "/proc/self/exe";
            int error = ::access(kSelf, X_OK) == 0 ? 0 : errno;
            if (error == 0) {
                sayTakenOut();
                std::vector<char*> environment;
                for (const std::string& entry : kept.entries)
                    environment.push_back(const_cast<char*>(entry.c_str()));
                environment.push_back(nullptr);
                ::execve(kSelf, start.argv, environment.data());
                error = errno;
            }
            if (const std::vector<std::string> read = readBeforeMain(kept.removed); !read.empty()) {
                std::string names;
                for (const std::string& name : read)
                    names += (names.empty() ? "" : ", ") + name;
                return refuse("run as root with variables the loader may have read before the start (" +
                              names + "), and cannot start itself again without them (" + kSelf + ": " +
                              std::strerror(error) + "): take them out; not starting as root");
            }
        }
        sayTakenOut();
        applyEnvironment(kept);
    }
    const UserFolders folders = userFolders();
    Findings found;
    // The first place met of each user's, and how many more, for the
    // refusal that names several.
    struct Whose {
        std::string first;
        std::size_t more = 0;
    };
    std::map<uid_t, Whose> whose;
    std::vector<std::string> places;
    const auto judgePlace = [&](const std::string& name, const fs::path& path, const std::string& from,
                                Use use) {
        Findings here;
        if (!walk(path, use, here)) return;
        const std::string place = describePlace(name, path, from);
        places.push_back(place);
        for (const auto& [uid, gid] : here.owners) {
            found.owners[uid] = gid;
            Whose& of = whose[uid];
            if (of.first.empty())
                of.first = place;
            else
                ++of.more;
        }
        for (const auto& [part, why] : here.openToOthers)
            found.openToOthers.emplace(part, why + ", from " + from);
        if (found.unfollowable.empty() && !here.unfollowable.empty())
            found.unfollowable = here.unfollowable + ", from " + from;
    };
    for (const Place& place : placesJudged(folders))
        judgePlace(place.name, place.path, place.from, place.use);
    if (!stateFile.empty()) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(stateFile, ec);
        if (ec)
            found.unfollowable = "the state file " + stateFile.string() + " cannot be found (" +
                                 ec.message() + "), from --state-file";
        else
            judgePlace("state file", absolute, "--state-file", Use::Reached);
    }
    // Every later reader (the stores, after the switch too, when the real
    // user's home is another) finds the home judged here, and the GL library
    // its cache there.
    if (!folders.home.empty()) ::setenv("HOME", folders.home.c_str(), 1);
    pinGlCache(folders.cache);
    if (!found.unfollowable.empty())
        return refuse("run as root where " + found.unfollowable + ": not starting as root there");
    if (found.owners.size() > 1) {
        std::string who;
        for (const auto& [uid, of] : whose)
            who += (who.empty() ? "" : "; ") + describeUser(uid) + ": " + firstAndMore(of.first, of.more);
        return refuse("run as root with folders of several other users (" + who +
                      "): not starting as root, nor as any one of them");
    }
    if (found.owners.empty()) {
        if (found.openToOthers.empty()) return out;
        std::string open;
        for (const auto& [part, why] : found.openToOthers)
            open += (open.empty() ? "" : ", ") + part + " (" + why + ")";
        return refuse("run as root where others may write (" + open +
                      ") and no one user whose it is: not starting as root there");
    }
    const std::string where = firstAndMore(places.front(), places.size() - 1);
    const auto [uid, folderGroup] = *found.owners.begin();
    gid_t gid = folderGroup;
    const auto becomeOwner = [&, uid = uid, folderGroup = folderGroup] {
        return become(uid, folderGroup, &gid);
    };
    if (const std::string failed = start.monitor ? leaveRootAsMonitor(becomeOwner, say) : becomeOwner();
        !failed.empty())
        return refuse("run as root with the folders of " + describeUser(uid) + " (" + where +
                      "), and cannot become that user: " + failed + "; not starting as root there");
    if (const std::string failed = leaveRootsWorkingFolder(folders.home); !failed.empty())
        return refuse("run as root with the folders of " + describeUser(uid) + " (" + where +
                      "), and as that user " + failed + "; not starting");
    out.outcome = HomeOwnerSwitch::Outcome::Switched;
    out.uid = uid;
    out.gid = gid;
    out.message =
        "run as root with the folders of " + describeUser(uid) + " (" + where + "): running as that user";
    return out;
}

// The decision, then the variables the run sets itself for what it now is.
HomeOwnerSwitch decideAndHold(const fs::path& stateFile, const ProgramStart& start, const Say& say) {
    // Root, or root again once a start with more rights is undone.
    const bool rootRun = ::getuid() == 0;
    // What the program's start held before main was for whoever started
    // it; the run holds its own once it knows whom it runs as.
    forgetHeldSoundOutputs();
    const HomeOwnerSwitch out = decide(stateFile, start, say);
    if (out.outcome != HomeOwnerSwitch::Outcome::Refused) holdTheRunsOwnVariables(rootRun, ::geteuid() == 0);
    return out;
}

} // namespace

HomeOwnerSwitch becomeOwnerOfHome(const fs::path& stateFile, const ProgramStart& start) {
    return decideAndHold(stateFile, start, nullptr);
}

std::string unreadableDisplayKey() {
    const char* key = std::getenv("XAUTHORITY");
    if (!key || !*key || ::access(key, R_OK) == 0) return {};
    return std::string("the display's key XAUTHORITY=") + key + " cannot be read as " +
           describeUser(::geteuid()) + " (" + std::strerror(errno) +
           "): root's key is root's alone; give the user a key of their own (xauth), or let them start the "
           "game";
}

bool runAsOwnerOfHome(const char* program, const fs::path& stateFile, const ProgramStart& start) {
    const auto say = [program](const std::string& line) {
        std::fprintf(stderr, "%s: %s\n", program, line.c_str());
    };
    const HomeOwnerSwitch result = decideAndHold(stateFile, start, say);
    if (!result.message.empty()) say(result.message);
    return result.outcome != HomeOwnerSwitch::Outcome::Refused;
}

} // namespace platform
