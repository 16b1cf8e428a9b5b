#include "platform/core/HomeOwner.h"

#include "platform/core/UniqueFd.h"
#include "platform/core/UserFolders.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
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
        found.openToOthers.insert(part.string() + " (a folder that others may write)");
        return true;
    }
    return false;
}

// A part that cannot be looked at (not searchable, as a home on a network
// file system that takes root for nobody; a name too long) may be anyone's:
// it counts as the user's whose folder holds it, and when that is root's,
// the program must not go on.
bool unseen(const fs::path& part, int error, const struct stat& folder, Findings& found) {
    if (folder.st_uid != 0) {
        found.owners[folder.st_uid] = folder.st_gid;
    } else if (found.unfollowable.empty()) {
        found.unfollowable = part.string() + " cannot be looked at (" + std::strerror(error) + ")";
    }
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
                found.openToOthers.insert(next.string() +
                                          " (not made yet, in a folder where others may make names)");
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
        found.openToOthers.insert(current.string() +
                                  " (a folder whose names are read, where others may make names)");
        counted = true;
    }
    return counted;
}

// The XDG variables, with what the XDG rules say of their values: one
// absolute path, or a list of them. A value that is empty or relative is
// not one (an empty list entry neither): the game ignores it, but the
// libraries would not all (the sound library and the sound server's client
// take a relative one against the working folder), so it is taken out of
// the environment before any of them starts.
constexpr const char* kXdgFolders[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                       "XDG_RUNTIME_DIR"};
constexpr const char* kXdgLists[] = {"XDG_CONFIG_DIRS", "XDG_DATA_DIRS"};

std::vector<std::string> entries(const std::string& list) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t colon; (colon = list.find(':', from)) != std::string::npos; from = colon + 1)
        out.push_back(list.substr(from, colon - from));
    out.push_back(list.substr(from));
    return out;
}

void dropWhatIsNoXdgFolder() {
    for (const char* name : kXdgFolders) {
        const char* value = std::getenv(name);
        if (value && value[0] != '/') ::unsetenv(name);
    }
    for (const char* name : kXdgLists) {
        const char* value = std::getenv(name);
        if (!value) continue;
        std::string kept;
        for (const std::string& entry : entries(value))
            if (entry.starts_with('/')) kept += (kept.empty() ? "" : ":") + entry;
        if (kept.empty())
            ::unsetenv(name);
        else if (kept != value)
            ::setenv(name, kept.c_str(), 1);
    }
}

// A path a library takes from the environment: how it reads the value.
// A list of programs' folders takes an empty entry for the working folder.
enum class Kind { Path, List, CursorList, ProgramList };

struct LibraryPath {
    const char* variable;
    Kind kind;
    Use use;
};

// The paths the libraries this program loads take from the environment for
// their configuration, logs, cookies, caches or code, found in the libraries
// themselves. Each steers root as much as a folder it writes in: judged as
// the folders are, a relative one against the working folder, as the library
// takes it. (The GL library's shader cache is the cache folder's; see
// pinGlCache.)
constexpr LibraryPath kLibraryPaths[] = {
    // The sound library: its configuration file and its log (written).
    {"ALSOFT_CONF", Kind::Path, Use::Reached},
    {"ALSOFT_LOGFILE", Kind::Path, Use::Reached},
    {"ALSOFT_LOCAL_PATH", Kind::Path, Use::NamesRead},
    // The sound server's client: its configuration file and folders, its
    // cookie, its runtime and state folders (it makes them), its log, and
    // TMPDIR, where it makes its runtime folder when there is no runtime
    // folder.
    {"PULSE_CLIENTCONFIG", Kind::Path, Use::Reached},
    {"PULSE_CONFIG_PATH", Kind::Path, Use::NamesRead},
    {"PULSE_COOKIE", Kind::Path, Use::Reached},
    {"PULSE_RUNTIME_PATH", Kind::Path, Use::NamesRead},
    {"PULSE_STATE_PATH", Kind::Path, Use::NamesRead},
    {"PULSE_LOG_FILE", Kind::Path, Use::Reached},
    {"TMPDIR", Kind::Path, Use::Reached},
    // The sound card library the sound library may load: its configuration
    // files and folders, and the plug-ins (code) it loads.
    {"ALSA_CONFIG_PATH", Kind::List, Use::Reached},
    {"ALSA_CONFIG_DIR", Kind::Path, Use::NamesRead},
    {"ALSA_CONFIG_UCM", Kind::Path, Use::NamesRead},
    {"ALSA_CONFIG_UCM2", Kind::Path, Use::NamesRead},
    {"ALSA_PLUGIN_DIR", Kind::Path, Use::NamesRead},
    // The font library: its configuration file and folders.
    {"FONTCONFIG_FILE", Kind::Path, Use::Reached},
    {"FONTCONFIG_PATH", Kind::List, Use::NamesRead},
    {"FONTCONFIG_SYSROOT", Kind::Path, Use::NamesRead},
    // The GL library: the drivers (code) it loads, the vendors' files, and
    // where it dumps or reads shaders when asked.
    {"LIBGL_DRIVERS_PATH", Kind::List, Use::NamesRead},
    {"LIBGL_DRIVERS_DIR", Kind::Path, Use::NamesRead},
    {"__EGL_VENDOR_LIBRARY_DIRS", Kind::List, Use::NamesRead},
    {"__EGL_VENDOR_LIBRARY_FILENAMES", Kind::List, Use::Reached},
    {"MESA_SHADER_DUMP_PATH", Kind::Path, Use::NamesRead},
    {"MESA_SHADER_READ_PATH", Kind::Path, Use::NamesRead},
    {"MESA_SHADER_CAPTURE_PATH", Kind::Path, Use::NamesRead},
    {"GALLIUM_HUD_DUMP_DIR", Kind::Path, Use::NamesRead},
    // The window library: its disk sound output (written), its controller
    // mappings, and the GL library it loads.
    {"SDL_DISKAUDIOFILE", Kind::Path, Use::Reached},
    {"SDL_GAMECONTROLLERCONFIG_FILE", Kind::Path, Use::Reached},
    {"SDL_OPENGL_LIBRARY", Kind::Path, Use::Reached},
    // The display's libraries: the display's key, resources, the compose
    // table and its cache (written), the cursor themes, the locale and
    // keyboard data.
    {"XAUTHORITY", Kind::Path, Use::Reached},
    {"XENVIRONMENT", Kind::Path, Use::Reached},
    {"XCOMPOSEFILE", Kind::Path, Use::Reached},
    {"XCOMPOSECACHE", Kind::Path, Use::NamesRead},
    {"XCURSOR_PATH", Kind::CursorList, Use::NamesRead},
    {"XLOCALEDIR", Kind::List, Use::NamesRead},
    {"XKB_CONFIG_ROOT", Kind::Path, Use::NamesRead},
    {"XKB_CONFIG_EXTRA_PATH", Kind::Path, Use::NamesRead},
    // The C library: character set converters (code) and locale data.
    {"GCONV_PATH", Kind::List, Use::NamesRead},
    {"LOCPATH", Kind::List, Use::NamesRead},
    // The message bus library starts its launcher (dbus-launch) from the
    // program folders when there is no session bus, as the window library
    // asks for one: a program of the user's there runs as root.
    {"PATH", Kind::ProgramList, Use::NamesRead},
};

struct Place {
    std::string name;
    fs::path path;
    Use use;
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
// own in), and each library path from the environment.
std::vector<Place> placesJudged(const UserFolders& folders, Findings& found) {
    std::vector<Place> out;
    for (const auto& [name, folder] : folders.written())
        out.push_back({name, folder, Use::Reached});
    const auto xdg = [](const char* variable, const fs::path& fallback) -> fs::path {
        const char* value = std::getenv(variable);
        return value ? fs::path(value) : fallback;
    };
    const fs::path& home = folders.home;
    const auto under = [&home](const char* below) { return home.empty() ? fs::path() : home / below; };
    for (const auto& [name, folder] : {std::pair<const char*, fs::path>{"home", home},
                                       {"config folder", xdg("XDG_CONFIG_HOME", under(".config"))},
                                       {"data folder", xdg("XDG_DATA_HOME", under(".local/share"))},
                                       {"cache folder", xdg("XDG_CACHE_HOME", under(".cache"))},
                                       {"state folder", xdg("XDG_STATE_HOME", under(".local/state"))},
                                       {"runtime folder", xdg("XDG_RUNTIME_DIR", {})}})
        if (!folder.empty()) out.push_back({name, folder, Use::NamesRead});
    // Unset, the search lists are the system's own folders.
    for (const char* variable : kXdgLists) {
        if (const char* value = std::getenv(variable))
            for (const std::string& entry : entries(value))
                out.push_back({variable, entry, Use::NamesRead});
    }
    std::error_code ec;
    const fs::path working = fs::current_path(ec);
    for (const LibraryPath& library : kLibraryPaths) {
        const char* value = std::getenv(library.variable);
        if (!value || (!*value && library.kind != Kind::ProgramList)) continue;
        const std::vector<std::string> paths =
            library.kind == Kind::Path ? std::vector<std::string>{value} : entries(value);
        for (const std::string& entry : paths) {
            if (entry.empty() && library.kind != Kind::ProgramList) continue;
            fs::path path = entry.empty() ? "." : entry;
            // The cursor library reads "~/" as the home.
            if (library.kind == Kind::CursorList && entry.starts_with('~')) {
                if (home.empty()) continue;
                path = home / fs::path(entry.substr(1)).relative_path();
            } else if (path.is_relative()) {
                if (ec) {
                    found.unfollowable = std::string(library.variable) + " is relative to a working folder " +
                                         "that cannot be named (" + ec.message() + ")";
                    continue;
                }
                path = working / path;
            }
            out.push_back({library.variable, path, library.use});
        }
    }
    return out;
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

// Becomes the real user and group alone, for good, from a set-user-id or
// set-group-id start. The supplementary groups are the caller's as they
// came (a start changes none of them); the user database is not asked for
// more, which could give back a group the caller had given up. Empty, or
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
    uid_t ru = 0, eu = 0, su = 0;
    gid_t rg = 0, eg = 0, sg = 0;
    if (::getresuid(&ru, &eu, &su) != 0 || ru != uid || eu != uid || su != uid ||
        ::getresgid(&rg, &eg, &sg) != 0 || rg != gid || eg != gid || sg != gid)
        return "the user and group did not change throughout";
    if ((effectiveUser != uid && ::setresuid(effectiveUser, effectiveUser, effectiveUser) == 0) ||
        (effectiveGroup != gid && ::setresgid(effectiveGroup, effectiveGroup, effectiveGroup) == 0))
        return "the rights it was started with could be taken back";
    if (uid != 0 && !holdsNoCapability()) return "root's capabilities are still held";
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
    auto refuse = [&out](std::string message) {
        out.outcome = HomeOwnerSwitch::Outcome::Refused;
        out.message = std::move(message);
        return out;
    };
    dropWhatIsNoXdgFolder();
    // Started set-user-id or set-group-id, the environment and the command
    // line are the caller's: the program is the caller, whatever they say.
    if (::getuid() != ::geteuid() || ::getgid() != ::getegid()) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (const std::string failed = becomeRealUser(); !failed.empty())
            return refuse("started set-user-id or set-group-id by " + describeUser(uid) +
                          ", and cannot become that user alone: " + failed + "; not starting");
        out.outcome = HomeOwnerSwitch::Outcome::Switched;
        out.uid = uid;
        out.gid = gid;
        out.message =
            "started set-user-id or set-group-id: running as " + describeUser(uid) + ", who started it";
        // Root that started a program of another user's is root again, and
        // judged as root.
        if (uid != 0) return out;
        out = {};
    }
    if (::geteuid() != 0) return out;
    const UserFolders folders = userFolders();
    Findings found;
    std::string where;
    for (const Place& place : placesJudged(folders, found)) {
        if (walk(place.path, place.use, found))
            where += (where.empty() ? "" : ", ") + place.name + " " + place.path.string();
    }
    if (!stateFile.empty()) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(stateFile, ec);
        if (ec)
            found.unfollowable =
                "the state file " + stateFile.string() + " cannot be found (" + ec.message() + ")";
        else if (walk(absolute, Use::Reached, found))
            where += (where.empty() ? "" : ", ") + std::string("state file ") + absolute.string();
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
        return refuse("run as root where others may write (" + open +
                      ") and no one user whose it is: not starting as root there");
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
