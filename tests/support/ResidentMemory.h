#pragma once
// The process's resident memory, from /proc/self/statm: what a test reads to
// check that a long run does not grow (a bound on memory, not a timing).

#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace startest {

// Resident bytes now; 0 when /proc cannot be read.
inline std::uint64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace startest
