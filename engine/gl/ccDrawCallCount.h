#pragma once
// GL draw calls since the statistics last ran: every drawing routine adds 1
// per draw call; the director sets it back to 0 every frame it shows them.
// Kept apart from the director so that drawing code need not include it.

#include <cstdint>

extern std::uint64_t CCDrawCallCount;
