#pragma once
// Wrappers over the C library's waits and kill(), linked into a test program
// so that they stand in front of the library's for the whole program (the
// root monitor's calls included). Inert until armed; armed in one process,
// a wait of that process that reaps a child raises SIGINT there at once (as
// root's Ctrl-C coming at that moment would), and says on stderr
//   "reap_watch: reaped <id>",
// and every later kill() of that process at that id, the moment it is made:
//   "reap_watch: kill(<id>, <signal>) after its reap".
// By then another process may hold the id.

namespace reap_watch {

// Arms the calling process (not the children it forks after).
void arm();

} // namespace reap_watch
