#pragma once
// The file side of the settings store: where a save goes, how it is written
// without ever leaving a half-written file, what happens to the temporaries
// of saves that a crash cut off, and where a damaged file is kept.
//
// A save writes ".<file>.star-capture-save-XXXXXX" in the target's folder
// while holding an exclusive lock on it, then renames it over the target.
// Nothing but a save makes a name of that form, and the clean-up removes no
// other: a file beside the store that only looks like a temporary
// ("<file>.tmp-abcdef", "<file>.Backup") is the user's. A temporary that
// nobody holds locked is the leftover of a save that died (the kernel drops
// the lock with the process, kill -9 included), so removing it on start can
// never take a file from a save under way.
//
// A store reads only a regular file. One that is there but cannot be read
// (no permission, not a regular file, a loop of links) is never written
// over: its saves fail and say why.

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Clock;
}

namespace platform::settings_file {

// Where a save of `file` goes: `file` itself, or, when it is a symbolic link,
// the file at the end of its chain of links (which may not exist yet), so
// that a settings file kept elsewhere through a link stays a link. Each link
// is read as the kernel reads it: a relative one from the folder it is in,
// a ".." in it the parent of that folder as found, never shortened by text.
std::filesystem::path writeTarget(const std::filesystem::path& file);

// Writes `data` to `target` atomically and durably: temporary file in the same
// folder (created when missing; owner-only while it is written, so no one
// else can open it and read along), fsync, rename, fsync of the folder. 0, or the
// errno of the step that failed (creating the folder included); a failed save
// removes its temporary. The temporary is created new (O_EXCL), so a link
// planted at its name is never followed; a link at `target` itself is
// replaced, so callers that keep links pass writeTarget(file). A regular
// file replaced keeps its permission bits, and its owner and group where the
// process may set them (root may; others keep their own, quietly). A new one
// is made as any program makes a file (0666 less the umask, the folder's
// default ACL applied by the kernel), or owner-only (0600) for a store that
// keeps the user's own things (NewFile::Private).
// With MissingFolder::Fail a missing folder is the save's error (ENOENT), for
// a writer whose callers name a place that must be there already.
// Something other than a regular file at `target` (a FIFO, a device, a
// socket: the caller's own, put there on purpose) is never replaced: the
// save answers kNotAFile and leaves it as it is.
enum class MissingFolder { Make, Fail };
enum class NewFile { Shared, Private };
// Outside every errno, so that a real EEXIST is said as what it is.
inline constexpr int kNotAFile = 1 << 20;
int writeAtomically(const std::filesystem::path& target, std::string_view data,
                    MissingFolder missing = MissingFolder::Make, NewFile newFile = NewFile::Shared);
// Tests: called with each temporary's name as it is made, before its first
// byte is written. Null (the default) calls nothing.
using TemporaryMadeHook = void (*)(const std::filesystem::path& temporary);
void setTemporaryMadeHook(TemporaryMadeHook hook);
// What a save's answer says, for a message: kNotAFile in words, or strerror.
std::string saveErrorText(int err);

// What a store finds at its file, links followed. Only a regular file is
// read, without blocking (a FIFO put there never hangs the reader).
struct StoreFile {
    enum class Status {
        Missing,  // nothing there: the store starts empty and may write one
        Read,     // `data` holds the file
        TooLarge, // a regular file over the size asked for, not read
        Unusable, // there but not readable; `problem` says why; never written over
    };
    Status status = Status::Missing;
    std::string data;
    std::string problem;
};
StoreFile readStoreFile(const std::filesystem::path& file, std::size_t maxSize);

// An advisory lock that two running copies of the program take around a
// read-merge-write of one store, so that neither writes over what the other
// saved in between: flock on "<target>.lock" beside the store, held while this
// object lives. When that file cannot be used (a folder or a link in its
// place, a folder where no file can be made), the store's folder itself is
// locked: every copy meets the same lock file, so every copy falls back the
// same way. A lock held by another copy is waited for, but no longer than
// kWaitLimit seconds (or the shorter wait asked for; 0 tries once): a copy
// that hangs with it must not freeze this one.
class StoreLock {
public:
    static constexpr double kWaitLimit = 2.0;
    enum class Outcome {
        LockFile, // "<target>.lock" is held
        Folder,   // the lock file cannot be used; the folder is held instead
        Busy,     // another copy held the lock past kWaitLimit: nothing is held
        None,     // neither can be opened or locked: nothing is held
    };

    explicit StoreLock(const std::filesystem::path& target, double wait = kWaitLimit);
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    ~StoreLock();
    bool locked() const { return fd_ >= 0; }
    Outcome outcome() const { return outcome_; }
    // Empty with the lock file held; else what happened, for the log.
    const std::string& note() const { return note_; }
    // Seconds spent waiting for another copy's lock, on the lock's clock.
    double waited() const { return waited_; }

    // The clock the wait is measured on (tests put a virtual one here, so a
    // wait for a lock that is never let go takes no time); null restores the
    // monotonic clock.
    static void setClock(Clock* clock);

private:
    bool take(const std::filesystem::path& what);

    double wait_;
    double waited_ = 0;
    int fd_ = -1;
    Outcome outcome_ = Outcome::None;
    std::string note_;
};

// Removes the temporaries of `target` left by saves that died: the files
// ".<name>.star-capture-save-XXXXXX" beside it that no save holds. Nothing
// else is ever removed. Returns how many were removed.
int removeStaleTemporaries(const std::filesystem::path& target);
// The same for a store's file: beside the end of its chain of links, where
// its saves write, and beside the link itself.
int removeStaleTemporariesOf(const std::filesystem::path& file);

// The name a damaged settings file is kept under: "<target>.damaged".
std::filesystem::path backupPath(const std::filesystem::path& target);

// Keeps `data` (the damaged file's bytes) as backupPath(target) unless a
// backup is already there: the first damaged file is the one worth keeping,
// and a file damaged over and over must not fill the folder. Says what it did
// in `outcome`: "kept as <path>", "an earlier backup is kept at <path>", or why
// no backup could be written. The backup is owner-only, as the stores' files.
void keepBackup(const std::filesystem::path& target, std::string_view data, std::string* outcome);

// The same for a file too large to be read: the file itself is kept as
// backupPath(target) (a second name for it, so the next save cannot take it)
// unless a backup is already there.
void keepFileAside(const std::filesystem::path& target, std::string* outcome);

// The settings store's escaping, for any file of one record per line with
// tab-separated fields: backslash and control bytes become \\, \t, \n, \r
// or \xHH, so a value never spans a line or a field. unescape() undoes it
// and answers nothing for a broken escape or a raw control byte.
void appendEscaped(std::string& out, std::string_view text);
inline std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}
std::optional<std::string> unescape(std::string_view text);

} // namespace platform::settings_file
