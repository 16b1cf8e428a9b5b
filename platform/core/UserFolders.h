#pragma once
// Where the program writes, and whose account it runs under.
//
// Every folder the program (and the GL library it loads) writes in comes from
// userFolders(): one reading of the environment and one home. The stores ask
// it for their paths, and the start-up decision of a root run (HomeOwner.h)
// looks at these folders (and at what the libraries read), so nothing is
// written where the decision did not look.
//
// - home: $HOME when it holds an absolute path, else the home the system
//   gives the real user (a process whose effective user alone is root,
//   started by a set-user-id file, has the real user's); empty when neither.
// - config: $XDG_CONFIG_HOME (absolute), else <home>/.config; then
//   "star-capture": the settings store and the services' configuration.
// - data: $XDG_DATA_HOME (absolute), else <home>/.local/share; then
//   "star-capture": the leaderboards, with "documents" and "shares" below.
// - settingsFile, scoresFile: the stores' files, <config>/user-defaults and
//   <data>/leaderboards; judged at the start as they are, so that a link at
//   one's name is followed there as the save follows it.
// - cache: $XDG_CACHE_HOME (absolute), else <home>/.cache: where the GL
//   library keeps its compiled shaders (a root run points it there; see
//   HomeOwner.h).
// A folder whose base cannot be found is empty: nothing is written there.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace platform {

struct UserFolders {
    std::filesystem::path home;
    std::filesystem::path config;
    std::filesystem::path data;
    std::filesystem::path documents;
    std::filesystem::path shares;
    std::filesystem::path settingsFile;
    std::filesystem::path scoresFile;
    std::filesystem::path cache;
    // What each base came from, for messages: "$HOME", "$XDG_CONFIG_HOME",
    // "the user database's home".
    std::string homeFrom, configFrom, dataFrom, cacheFrom;

    struct Place {
        std::string name;
        std::filesystem::path path;
        std::string from;
    };
    // Every place above that is known (but the home, which is judged as the
    // folders below it are), with a name for messages.
    std::vector<Place> written() const;
};

UserFolders userFolders();

// An XDG base folder: $<variable> when it holds an absolute path, else
// <home>/<underHome> (empty without a home, or where `underHome` is null);
// `from` says which, for messages. The one reading of that rule, for the
// folders written and for those a root run judges.
std::filesystem::path xdgBaseFolder(const char* variable, const UserFolders& folders, const char* underHome,
                                    std::string* from);

// A user's entry in the system's user database.
struct UserAccount {
    std::string name;
    std::string gecos;
    std::string home; // as the entry gives it, absolute or not
    gid_t group = 0;
};
// The entry of `uid`, or nothing when the system has none or it cannot be
// read. The buffer grows for an entry that does not fit (ERANGE), so a
// long entry from a directory service is never taken for a missing one;
// `error` (when given) is 0 for a user the system does not know, else the
// errno of the failed lookup. `firstBuffer` is the size tried first (0: what
// the system suggests).
std::optional<UserAccount> lookUpUser(uid_t uid, int* error = nullptr, std::size_t firstBuffer = 0);

} // namespace platform
