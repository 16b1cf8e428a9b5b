#pragma once
// The file side of the settings store: where a save goes, how it is written
// without ever leaving a half-written file, what happens to the temporaries
// of saves that a crash cut off, and where a damaged file is kept.
//
// A save writes "<file>.tmp-XXXXXX" in the target's folder while holding an
// exclusive lock on it, then renames it over the target. A temporary that
// nobody holds locked is the leftover of a save that died (the kernel drops
// the lock with the process, kill -9 included), so removing it on start can
// never take a file from a save under way.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::settings_file {

// Where a save of `file` goes: `file` itself, or, when it is a symbolic link,
// the file at the end of its chain of links (which may not exist yet), so
// that a settings file kept elsewhere through a link stays a link.
std::filesystem::path writeTarget(const std::filesystem::path& file);

// Writes `data` to `target` atomically and durably: temporary file in the same
// folder (created when missing), fsync, rename, fsync of the folder. 0, or the
// errno of the step that failed (creating the folder included); a failed save
// removes its temporary. The temporary is created new (O_EXCL), so a link
// planted at its name is never followed; a link at `target` itself is
// replaced, so callers that keep links pass writeTarget(file).
int writeAtomically(const std::filesystem::path& target, std::string_view data);

// An advisory lock that two running copies of the program take around a
// read-merge-write of one store, so that neither writes over what the other
// saved in between: flock on "<target>.lock" beside the store, held while this
// object lives. A lock file that cannot be made (a read-only folder) leaves
// the store unlocked: the write that follows fails there anyway.
class StoreLock {
public:
    explicit StoreLock(const std::filesystem::path& target);
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    ~StoreLock();
    bool locked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Removes the temporaries of `target` left by saves that died: the files
// "<name>.tmp-XXXXXX" beside it that no save holds, and those of earlier
// versions of the store ("<name>.XXXXXX" of mkstemp's letters, mode 0600,
// not a lower-case word such as "backup"). Returns how many were removed.
int removeStaleTemporaries(const std::filesystem::path& target);

// The name a damaged settings file is kept under: "<target>.damaged".
std::filesystem::path backupPath(const std::filesystem::path& target);

// Keeps `data` (the damaged file's bytes) as backupPath(target) unless a
// backup is already there: the first damaged file is the one worth keeping,
// and a file damaged over and over must not fill the folder. Says what it did
// in `outcome`: "kept as <path>", "an earlier backup is kept at <path>", or why
// no backup could be written.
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
