#pragma once
// Who owns what the program makes in another user's folder.
//
// The game run as root with a user's home (sudo keeps $HOME) makes its
// folders, saves, lock files and damaged copies there. Made as root's, they
// would lock the user's own runs out ("Permission denied") or make them lock
// another file than a root copy does. So a folder or file made inside a
// folder that belongs to another user is given that folder's owner and
// group, where the process may (root, or CAP_CHOWN); elsewhere nothing
// changes and a refused fchown is no error: the thing stays the process's,
// as it always was.

#include <filesystem>

namespace platform::file_owner {

// mkdir -p: makes `folder` and every missing folder above it (mode 0777 less
// the umask), each new one handed to the owner of the folder it is made in
// (see above). 0, or the errno of the step that failed: ENOTDIR when
// something other than a folder is in the way. Folders already there, and
// links to folders on the way, are used as they are.
int makeFolders(const std::filesystem::path& folder);

// Hands `fd`, something this process made, to the owner and group of the
// folder open at `folderFd` when that folder is another user's. `fd` still
// the process's own is the only one given away: never something another
// user put at its name. Failures are quiet.
void giveToFolderOwner(int fd, int folderFd);
// The same with the folder named: `folder` empty is the current one.
void giveToFolderOwner(int fd, const std::filesystem::path& folder);

// For a folder a library made on its own (the audio system's config folder,
// made as root in a user's config home): when `folder` is the process's and
// the folder it is in another user's, it and what is directly in it that is
// the process's are handed to that user. Links in it are changed themselves,
// never followed. Nothing happens to anything else.
void giveMadeFolderToOwner(const std::filesystem::path& folder);

} // namespace platform::file_owner
