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
// Two running copies share the file: saves take the store's advisory lock,
// and a save lays this copy's change over the file as it finds it, by the
// board's rule (ScoreRule): on a running sum the change is the difference
// from what this copy knew, on a highest score the larger value stays; so
// neither copy loses the other's scores. Nothing on the main thread waits
// for another copy's lock: a read while another copy holds it reads the
// file without it (whole, since every save renames a whole file into
// place), and a report is kept and saved later, as the settings store does
// (the main loop's tries, the next report or read, the end's flush()).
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
// - a file whose last line has no line end (written by hand or by another
//   tool) keeps that line when it reads whole; only a line that does not
//   read is damage.
// The store's lock is "<file>.lock", or its folder when that file cannot be
// used (said once).
// The file is read again at every load (the leaderboard screen loads at
// each opening), so what is wrong with it (unreadable, and why; damaged; a
// repair that cannot be written; the lock held by another copy, and what
// was done instead) is said once per reason, not at each read; a read under
// the lock that finds the file sound again lets a later problem be said
// anew.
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

// How the reports of a board go together. Sum: each report is the board's
// value so far plus a game, so another copy's games in between are added.
// Highest: the larger of the stored score and the report stays, so a report
// never lowers the board.
enum class ScoreRule { Sum, Highest };

class ScoreStore {
public:
    // Where the program's store lives.
    static std::filesystem::path defaultPath();

    explicit ScoreStore(std::filesystem::path file) : path_(std::move(file)) {}
    ScoreStore(const ScoreStore&) = delete;
    ScoreStore& operator=(const ScoreStore&) = delete;
    // Saves what another copy's lock put off (flush()).
    ~ScoreStore();

    // How often, and how many times, the main run loop tries again a save
    // that another copy's lock put off.
    static constexpr double kRetryInterval = 1.0;
    static constexpr int kRetryLimit = 60;
    // The end's wait for another copy's lock: a save's (StoreLock::kWaitLimit).
    static constexpr double kEndWait = 2.0;

    // Reads the file (again), never waiting for another copy's lock: while
    // another copy holds it, the file is read without it (a damaged one is
    // repaired at a later read). A missing file is an empty store. Scores
    // reported and not saved yet stay over what is read. nullopt when the
    // store is usable afterwards; else the error.
    OptionalError load();
    bool isLoaded() const { return loaded_; }

    std::optional<std::int64_t> score(const std::string& board, const std::string& player) const;
    // Sets the score by the board's rule and saves; on a failed save the
    // store keeps its old value and file. Refused while the file has not
    // been read. Never waits
    // for another copy's lock: held, the score is kept and saved by the main
    // loop's tries (each second, a minute at most), the next report or read,
    // and at the latest by flush().
    OptionalError setScore(const std::string& board, const std::string& player, std::int64_t value,
                           ScoreRule rule = ScoreRule::Sum);
    // The end's save of the scores another copy's lock put off, waiting for
    // it `wait` seconds at most, and the store's calls together no longer
    // than that; true when nothing is left unsaved. A loss is said once.
    bool flush(double wait = kEndWait);
    bool hasUnsavedScores() const { return !pending_.empty(); }
    // Every (player, score) of a board, highest first.
    std::vector<std::pair<std::string, std::int64_t>> scores(const std::string& board) const;

    const std::filesystem::path& path() const { return path_; }
    // Removes the temporaries that saves killed mid-way left beside the
    // file (load() does too; the program calls it at start).
    void removeAbandonedTemporaries() const;

private:
    using Key = std::pair<std::string, std::string>; // board, player
    // A score this copy changed and has not saved: what it knew of it when
    // it first changed it since its last save (nothing: none), the value
    // now, and how it goes over another copy's.
    struct Pending {
        std::optional<std::int64_t> known;
        std::int64_t value = 0;
        ScoreRule rule = ScoreRule::Sum;
    };
    // The scores on disk. `mayRepair` (the store's lock held): a damaged file
    // is set aside and replaced by a sound one; else it is only read.
    OptionalError readFile(std::map<Key, std::int64_t>* values, bool mayRepair) const;
    // `repair`: the sound file put in place of a damaged one, whose failure
    // is said once per reason like the damage itself.
    OptionalError save(const std::map<Key, std::int64_t>& values, bool repair = false) const;
    // Lays changes over the scores on disk by their boards' rules.
    static void layOver(const std::map<Key, Pending>& changes, std::map<Key, std::int64_t>& disk);
    // Lays the pending changes over the scores just read, and measures them
    // from those from now on.
    void rebasePending(std::map<Key, std::int64_t>& disk);
    // With the lock held: the file as it is now with `changes` on top,
    // saved and taken as this copy's scores.
    OptionalError writeChanges(const std::map<Key, Pending>& changes);
    void scheduleRetry();
    void retrySave();
    void stopRetries();
    // Says a problem met reading the file, unless it was said since the
    // last sound read under the lock.
    void sayReadProblem(ServiceLogItem item, const std::string& reason, std::string_view detail) const;
    // True, said once per reason (`what` is done instead), when another
    // copy holds the lock; else says once that the folder is locked in
    // place of an unusable lock file.
    bool busy(const settings_file::StoreLock& taken, const char* what) const;
    void noteLock(const settings_file::StoreLock& taken) const;

    std::filesystem::path path_;
    mutable bool lockNoteSaid_ = false;
    mutable std::set<std::pair<ServiceLogItem, std::string>> readProblemsSaid_;
    std::map<Key, std::int64_t> values_;
    std::map<Key, Pending> pending_;
    bool loaded_ = false;
    int retries_ = 0;
    double endWaitLeft_ = kEndWait;
    // The main loop's tries check it; its address names them on the loop.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The desktop account the game runs under, as its passwd entry gives it; a
// field the entry does not give (or no entry at all) is empty.
struct DesktopAccount {
    std::string gecos; // "Full Name,room,work phone,home phone,other"
    std::string login;
};
using AccountLookup = std::function<DesktopAccount()>;
// The real user's entry (lookUpUser of getuid()).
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
    // The end: the shared service's ScoreStore::flush(), when it is open
    // (none is opened for it); true when nothing is left unsaved.
    static bool flushShared();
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
    // The program's start. The desktop's player is signed in from the start,
    // as the platform's player is after a first sign-in: unless the script
    // asks for a sign-in of its own, the player signs in now and the notice
    // goes out at once, so whoever observes it knows the player before the
    // first sign-in request.
    void signInAtStart();
    // The sign-in screen's answer: the player signs in (or not).
    void finishSignIn(bool signedIn);
    void signOut();

    // The local player's score on `board` (nullopt: none yet), or an error.
    using LoadCompletion = std::function<void(std::optional<std::int64_t> score, const OptionalError& error)>;
    void loadLocalPlayerScore(const std::string& board, LoadCompletion completion);
    using ReportCompletion = std::function<void(const OptionalError& error)>;
    // Reports `value` to `board`, kept by the board's rule.
    void reportScore(const std::string& board, std::int64_t value, ReportCompletion completion,
                     ScoreRule rule = ScoreRule::Sum);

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
