/*
 * Works out every folder the program writes in from one reading of the environment and the user
 * database. userFolders() settles the home first ($HOME when absolute, else the account's home
 * from lookUpUser() when absolute), then derives each XDG base through xdgBaseFolder() from that
 * home and appends the application's folder and file names. written() lists the places that came
 * out non-empty, each with its source for messages. lookUpUser() wraps getpwuid_r with a buffer
 * that grows until the entry fits.
 */
#include "platform/core/UserFolders.h"

#include "platform/core/Resources.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

// An environment variable that holds an absolute path (XDG says a relative
// one is to be ignored; a relative $HOME would be read against whatever the
// working folder is).
const char* absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    // A value counts only when it begins with '/'. An unset, empty or relative value gives null,
    // so the caller falls back to the home.
    return value && value[0] == '/' ? value : nullptr;
}

} // namespace

fs::path xdgBaseFolder(const char* variable, const UserFolders& folders, const char* underHome,
                       std::string* from) {
    // `from` is written on both paths, so it must never be null.
    if (const char* value = absoluteVariable(variable)) {
        *from = std::string("$") + variable;
        return value;
    }
    *from = folders.homeFrom;
    // Without a home, or with a null `underHome`, the result is empty, which callers read as
    // "nothing is written there". `from` still carries the home's source, which is itself empty
    // when no home was found.
    return folders.home.empty() || !underHome ? fs::path() : folders.home / underHome;
}

std::optional<UserAccount> lookUpUser(uid_t uid, int* error, std::size_t firstBuffer) {
    if (error) *error = 0;
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system sets no limit, so 4096 is used then. A nonzero
    // `firstBuffer` lets a caller start small and exercise the growth path.
    std::vector<char> buffer(firstBuffer > 0 ? firstBuffer
                             : suggested > 0 ? static_cast<std::size_t>(suggested)
                                             : 4096);
    // An entry from a directory service may be larger than the suggestion;
    // the buffer doubles up to a bound no real entry reaches.
    constexpr std::size_t kLargest = std::size_t{1} << 24;
    for (int interrupted = 0;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int err = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        // The buffer doubles, for example 4096, 8192 and so on. Once it reaches 1 << 24, a further
        // ERANGE falls through and is returned as that error.
        if (err == ERANGE && buffer.size() < kLargest) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // An interrupted lookup is retried 99 times. The 100th EINTR in a row is returned as the
        // error.
        if (err == EINTR && ++interrupted < 100) continue;
        // A return of 0 with `found` still null is the plain "no such user" answer.
        if (err != 0 || !found) {
            // Some user databases say "not found" as an error of its own.
            if (error) *error = err == ENOENT || err == ESRCH ? 0 : err;
            return std::nullopt;
        }
        UserAccount account;
        // Null string fields are left empty rather than copied.
        if (found->pw_name) account.name = found->pw_name;
        if (found->pw_gecos) account.gecos = found->pw_gecos;
        if (found->pw_dir) account.home = found->pw_dir;
        account.group = found->pw_gid;
        return account;
    }
}

UserFolders userFolders() {
    UserFolders out;
    if (const char* home = absoluteVariable("HOME")) {
        out.home = home;
        out.homeFrom = "$HOME";
    } else if (const auto account = lookUpUser(::getuid()); account && account->home.starts_with('/')) {
        out.home = account->home;
        out.homeFrom = "the user database's home";
    }
    // Every base below reads `out.home` and `out.homeFrom`, so the home must be settled first.
    const fs::path config = xdgBaseFolder("XDG_CONFIG_HOME", out, ".config", &out.configFrom);
    if (!config.empty()) {
        out.config = config / kApplicationDirectoryName;
        out.settingsFile = out.config / "user-defaults";
    }
    const fs::path data = xdgBaseFolder("XDG_DATA_HOME", out, ".local/share", &out.dataFrom);
    if (!data.empty()) {
        out.data = data / kApplicationDirectoryName;
        out.documents = out.data / "documents";
        out.shares = out.data / "shares";
        out.scoresFile = out.data / "leaderboards";
    }
    // The cache base gets no application folder below it.
    out.cache = xdgBaseFolder("XDG_CACHE_HOME", out, ".cache", &out.cacheFrom);
    return out;
}

std::vector<UserFolders::Place> UserFolders::written() const {
    std::vector<Place> out;
    for (const Place& place :
         {Place{"settings", config, configFrom}, Place{"data", data, dataFrom},
          Place{"documents", documents, dataFrom}, Place{"shares", shares, dataFrom},
          Place{"settings file", settingsFile, configFrom}, Place{"scores file", scoresFile, dataFrom},
          Place{"GL cache", cache, cacheFrom}}) {
        // The home is not in the list, and empty paths are dropped.
        if (!place.path.empty()) out.push_back(place);
    }
    return out;
}

} // namespace platform
