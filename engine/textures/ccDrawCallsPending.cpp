// Stands in for the director's draw counter until the director is built.
#include <cstdint>
[[gnu::weak]] std::uint64_t CCDrawCallCount = 0;
