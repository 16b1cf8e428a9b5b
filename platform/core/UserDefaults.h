#pragma once
// The user-defaults store: a few typed settings kept in one text file under
// the user's XDG config directory.
//
// - An absent key reads as 0, false, 0.0 or nothing; a value of another type
//   is converted the way the settings store of the original platform does.
// - Every write rewrites the whole file atomically (locked temporary file in
//   the same folder, fsync, rename, fsync of the folder), so a crash mid-write
//   leaves either the old or the new file, never a broken one.
// - A line that cannot be read (a type written by a newer version, say) is
//   left out and the other settings are kept; a file that is not a settings
//   file at all reads as empty. Either way the damaged file is kept once as
//   "<file>.damaged" (an earlier backup is never replaced) and the damage is
//   reported once in the log; the next write replaces the file with a sound
//   one. A file too large to be a settings file is kept aside the same way
//   and reads as empty. Lines may end in CR LF (a file edited elsewhere);
//   saves write LF.
// - A settings file that is there but cannot be read (another user's file,
//   no permission, a FIFO or a device at the path or at the end of its link,
//   a loop of links) is left as it is: the settings start from their
//   defaults, and saves keep them for the run only and say once why.
// - Two running copies of the program share the file: a save takes an
//   advisory lock ("<file>.lock", or the file's folder when that file cannot
//   be used, said once), reads the file again and writes what it holds with
//   the keys this copy set or removed on top, so neither copy loses what the
//   other saved. A change's save never waits for the lock: held by another
//   copy, the save is skipped (said once) and the change kept until it is on
//   disk, so the frame loop never stops for another copy. The main run loop
//   tries again each second (without waiting either; a minute at most), the
//   next change's save brings it, and at the latest the end does
//   (synchronize(): the application's termination, the store's going away,
//   the program's exit). The end waits for the lock two seconds at most,
//   once for all its calls, and says once (USER_DEFAULTS_NOT_SAVED) when the
//   change is lost all the same.
// - A settings file that is a symbolic link is written through: the save
//   replaces the file the link points to and the link stays.
// - Opening the store removes the temporaries of saves that a crash cut off
//   (platform/core/SettingsFile.h), and no other file.
//
// File format, one setting per line after a header line:
//   StarUserDefaults 1
//   <type>\t<key>\t<value>
// with type i (integer), b (bool, 0 or 1), d (double) or s (string). Keys and
// string values escape backslash, tab, newline, carriage return and other
// control bytes (\\, \t, \n, \r, \xHH); every line ends with a newline.

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

class UserDefaults {
public:
    // The store of the running program, opened on first use at
    // standardUserDefaultsPath(). Main thread only.
    static UserDefaults& standardUserDefaults();
    // Closes the shared store; the next standardUserDefaults() reads its file
    // again, as a new run of the program would.
    static void resetStandardUserDefaults();
    // Where the shared store lives (opened or not): the path set with
    // setStandardUserDefaultsPath(), else
    // "$XDG_CONFIG_HOME/star-capture/user-defaults" (XDG_CONFIG_HOME defaults
    // to ~/.config). Empty when no home directory can be found.
    static std::filesystem::path standardUserDefaultsPath();
    // Moves the shared store (tests); an empty path restores the default. The
    // shared store is reset.
    static void setStandardUserDefaultsPath(std::filesystem::path file);

    // A store kept in `file`, read once now. An empty path keeps the values
    // in memory only, and says so once on the first write.
    explicit UserDefaults(std::filesystem::path file);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;
    // Writes what is still unsaved (synchronize()).
    ~UserDefaults();

    // How often, and how many times, the main run loop tries again a save
    // that another copy's lock put off.
    static constexpr double kRetryInterval = 1.0;
    static constexpr int kRetryLimit = 60;

    // The end's save: writes the changes a skipped save kept, waiting for
    // another copy's lock; true when nothing is left unsaved. A change still
    // not written for the lock is said once. The end of the program calls
    // this, perhaps several times (the terminate event, the application's
    // end, the store's going away): all the calls of the store's life wait
    // StoreLock::kWaitLimit at most together, so they never add up. Nothing
    // unsaved: nothing is written.
    bool synchronize();
    // The shared store's synchronize(), when it is open (none is opened for
    // it); true when nothing is left unsaved.
    static bool synchronizeStandardUserDefaults();
    // Changes kept in memory that the file does not hold yet.
    bool hasUnsavedChanges() const;

    long integerForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;

    void setInteger(long value, const std::string& key);
    void setBool(bool value, const std::string& key);
    void setDouble(double value, const std::string& key);
    void setString(const std::string& value, const std::string& key);
    void removeObjectForKey(const std::string& key);

    const std::filesystem::path& path() const { return path_; }

private:
    using Value = std::variant<long, bool, double, std::string>;

    void set(const std::string& key, Value value);
    void load();
    // The settings on disk; nothing when the file is missing or unreadable
    // (said when `report`). A file that is there and cannot be read puts
    // the reason in `unusable`.
    std::optional<std::map<std::string, Value>> readStore(bool report, std::string* unusable) const;
    std::map<std::string, Value> parse(std::string_view data) const;
    static const char* parseLine(std::string_view line, std::map<std::string, Value>& values);
    enum class Saved { Done, Busy, Failed };
    // Lays the pending changes over the file, waiting for another copy's
    // lock `lockWait` seconds at most; the time waited in `waited`.
    Saved save(double lockWait, double* waited = nullptr);
    // The save of a change, without waiting: a lock another copy holds puts
    // it off to the main run loop.
    void saveChange();
    // Asks the main run loop (from any thread) to try the save again in
    // kRetryInterval, unless a try is already due.
    void scheduleRetry();
    void retrySave();
    void complain(const std::string& what) const;
    void complainAboutSaving(const std::string& what) const;

    std::filesystem::path path_;
    std::map<std::string, Value> values_;
    // What this copy set (a value) or removed (nothing) since its last save:
    // what a save lays over the file as it finds it.
    std::map<std::string, std::optional<Value>> pending_;
    // The file as this copy last read or wrote it (device, inode, size,
    // change time): a set to the value this copy already holds saves only
    // when another copy has written the file since.
    std::optional<std::array<long long, 5>> diskStamp_;
    std::optional<std::array<long long, 5>> currentDiskStamp() const;
    // The bytes of the damaged file this store reported last.
    mutable std::optional<std::string> lastDamaged_;
    mutable std::mutex mutex_;
    // A store that cannot be saved says so once, not on every write.
    mutable bool saveFailed_ = false;
    // Said once: the lock file cannot be used (the folder is locked instead).
    bool lockNoteSaid_ = false;
    // A save put off for another copy's lock, until one succeeds: said once.
    bool putOff_ = false;
    // Tries the main loop has made since a change's save was put off.
    int retries_ = 0;
    // What is left of the end's one wait for the lock, shared by every
    // synchronize() of the store's life.
    double endWaitLeft_;
    // Said once: a change the end could not write.
    bool notSavedSaid_ = false;
    // The retries on the main loop hold this weakly, and the store through
    // it under its mutex: one due after the store has gone does nothing, and
    // a store ending on another thread waits for a try under way. Its
    // address names the retries on the loop.
    struct Life {
        explicit Life(UserDefaults* owner) : store(owner) {}
        std::mutex mutex;
        UserDefaults* store;
    };
    std::shared_ptr<Life> life_ = std::make_shared<Life>(this);
};

} // namespace platform
