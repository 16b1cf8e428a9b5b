#pragma once
// The process's resident memory, from /proc/self/statm: what a test reads to
// check that a long run does not grow (a bound on memory, not a timing).

#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace startest {

// Sanitizers keep freed memory in quarantine and shadow every byte, so the
// resident size of a sanitized build says nothing about leaks or growth.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kResidentMemoryIsMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kResidentMemoryIsMeaningful = false;
#else
inline constexpr bool kResidentMemoryIsMeaningful = true;
#endif
#else
inline constexpr bool kResidentMemoryIsMeaningful = true;
#endif

// Resident bytes now; 0 when /proc cannot be read.
inline std::uint64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace startest
