#pragma once
// The leaderboard service of this platform: a local player and a score store
// on disk, answering the calls a game-centre service answers (sign-in with a
// sign-in screen, the local player's score on a board, reporting a score, an
// authentication-change notice).
//
// The store is one text file, by default "$XDG_DATA_HOME/star-capture/
// leaderboards" (~/.local/share when unset):
//   StarLeaderboards 1
//   <board>\t<player>\t<score>
// with board and player escaped as the settings store escapes its values and the score a
// signed 64-bit decimal. Every save rewrites the file atomically, as the
// settings store writes (platform/core/SettingsFile.h): through a symbolic
// link to its target, the temporaries of killed saves removed at load and
// at the program's start.
// Two running copies share the file: reads and saves take the store's
// advisory lock, and a save lays this copy's change over the file as it
// finds it (scores accumulate, so the change is the difference from what
// this copy knew), so neither copy loses the other's scores.
//
// Scores are never lost to a bad file:
// - a damaged file (bad header, bad line, cut short) keeps every line that
//   can still be read; the damaged bytes are kept as "<file>.damaged" (the
//   first damaged file: an earlier backup is never replaced) and a sound
//   file with the readable scores is written in its place; lines may end in
//   CR LF;
// - a file that cannot be read at all (no permission, not a regular file
//   there or at the end of its link, over 1 MiB) is left untouched: loads
//   and reports fail with an error until it can be read, and nothing is
//   written over it.
// The store's lock is "<file>.lock", or its folder when that file cannot be
// used (said once); a lock another copy holds for over two seconds fails
// the load or the report with an error, said each time.
// The file is read again at every load (the leaderboard screen loads at
// each opening), so what is wrong with it (unreadable, and why; damaged; a
// repair that cannot be written) is said once per reason, not at each read;
// a read that finds the file sound again lets a later problem be said anew.
//
// Answers reach the caller on the main run loop (deliverOnMain), never
// inside the call. Main thread only.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/services/ServiceSupport.h"

namespace platform::settings_file {
class StoreLock;
}

namespace platform {

class ScoreStore {
public:
    // Where the program's store lives.
    static std::filesystem::path defaultPath();

    explicit ScoreStore(std::filesystem::path file) : path_(std::move(file)) {}

    // Reads the file (again). A missing file is an empty store. nullopt when
    // the store is usable afterwards; else the error.
    OptionalError load();
    bool isLoaded() const { return loaded_; }

    std::optional<std::int64_t> score(const std::string& board, const std::string& player) const;
    // Sets the score and saves; on a failed save the store keeps its old
    // value and file. Refused while the file has not been read.
    OptionalError setScore(const std::string& board, const std::string& player, std::int64_t value);
    // Every (player, score) of a board, highest first.
    std::vector<std::pair<std::string, std::int64_t>> scores(const std::string& board) const;

    const std::filesystem::path& path() const { return path_; }
    // Removes the temporaries that saves killed mid-way left beside the
    // file (load() does too; the program calls it at start).
    void removeAbandonedTemporaries() const;

private:
    using Key = std::pair<std::string, std::string>; // board, player
    // The scores on disk (the store's lock held); a damaged file is set aside
    // and replaced by a sound one.
    OptionalError readLocked(std::map<Key, std::int64_t>* values) const;
    // `repair`: the sound file put in place of a damaged one, whose failure
    // is said once per reason like the damage itself.
    OptionalError save(const std::map<Key, std::int64_t>& values, bool repair = false) const;
    // Says a problem met reading the file, unless it was said since the
    // last sound read.
    void sayReadProblem(ServiceLogItem item, const std::string& reason, std::string_view detail) const;
    // Says what the store's lock came to: an error when another copy held it
    // too long (`what` is left undone), the folder locked instead of an
    // unusable lock file once.
    OptionalError lock(const settings_file::StoreLock& taken, const char* what) const;

    std::filesystem::path path_;
    mutable bool lockNoteSaid_ = false;
    mutable std::set<std::pair<ServiceLogItem, std::string>> readProblemsSaid_;
    std::map<Key, std::int64_t> values_;
    bool loaded_ = false;
};

// The desktop account the game runs under, as its passwd entry gives it; a
// field the entry does not give (or no entry at all) is empty.
struct DesktopAccount {
    std::string gecos; // "Full Name,room,work phone,home phone,other"
    std::string login;
};
using AccountLookup = std::function<DesktopAccount()>;
// The real user's entry (getpwuid_r of getuid()).
DesktopAccount currentDesktopAccount();
// The name the local player goes by: the account's full name (the GECOS
// field up to its first comma), else its login name, spaces trimmed; empty
// when neither is known.
std::string accountAlias(const DesktopAccount& account);

// The leaderboard service. The name of the notification posted on the
// default notification centre whenever the local player signs in or out:
inline constexpr const char* kLocalPlayerAuthenticationDidChange = "LocalPlayerAuthenticationDidChange";

class LeaderboardService {
public:
    // How the service answers a sign-in. The default signs the local player in
    // at once, since this platform has no account of its own to ask for.
    enum class SignIn { Immediately, ShowScreen, Error, ScreenAndError, Nothing };
    // Scripted answers (tests, or a demonstration of the sign-in screen).
    struct Script {
        SignIn signIn = SignIn::Immediately;
        int failLoads = 0;   // the next n score loads fail
        int failReports = 0; // the next n reports fail
    };

    struct LocalPlayer {
        std::string playerID = "local";
        // The desktop account's name (accountAlias). Empty when the account
        // gives none: the game then calls the player "player" in its own
        // language, which this layer does not know.
        std::string alias;
        bool isAuthenticated = false;
        std::string aliasOr(std::string_view fallback) const {
            return alias.empty() ? std::string(fallback) : alias;
        }
    };

    // The program's service over the store at ScoreStore::defaultPath().
    static LeaderboardService& shared();
    // Replaces it with one over `store` (tests); the old one goes away.
    static void resetShared(std::filesystem::path store = {}, AccountLookup account = currentDesktopAccount);

    // The local player is named after what `account` answers, asked once.
    explicit LeaderboardService(std::filesystem::path store, AccountLookup account = currentDesktopAccount);

    Script& script() { return script_; }

    const LocalPlayer& localPlayer() const { return player_; }
    // The platform's sign-in: `handler(showSignInScreen, error)` is called on
    // the main loop when the player must sign in or sign-in failed, as the
    // script says. Signing in posts the authentication-change notice.
    using AuthenticateHandler = std::function<void(bool signInScreen, const OptionalError& error)>;
    void setAuthenticateHandler(AuthenticateHandler handler);
    // The sign-in screen's answer: the player signs in (or not).
    void finishSignIn(bool signedIn);
    void signOut();

    // The local player's score on `board` (nullopt: none yet), or an error.
    using LoadCompletion = std::function<void(std::optional<std::int64_t> score, const OptionalError& error)>;
    void loadLocalPlayerScore(const std::string& board, LoadCompletion completion);
    using ReportCompletion = std::function<void(const OptionalError& error)>;
    void reportScore(const std::string& board, std::int64_t value, ReportCompletion completion);

    // Reads the store again for the leaderboard screen, which shows what is
    // stored whenever it opens: an earlier run's scores, or another running
    // copy's since. On a failure (said in the service log) the scores last
    // read stay: none before the first read.
    OptionalError readScores() { return store_.load(); }
    // What the leaderboard screen shows.
    std::vector<std::pair<std::string, std::int64_t>> scores(const std::string& board) const {
        return store_.scores(board);
    }
    ScoreStore& store() { return store_; }

private:
    void setAuthenticated(bool authenticated);

    ScoreStore store_;
    Script script_;
    // Answers queued on the main loop check it, so none reaches a service
    // that has been replaced.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    LocalPlayer player_;
};

} // namespace platform
