#pragma once
// What the engine's vertex and index buffers share: quads drawn as two
// triangles, and offsets into a bound buffer given where GL takes a pointer.

#include <cstddef>

namespace engine {

inline constexpr std::size_t kIndicesPerQuad = 6;

inline const void* bufferOffset(std::size_t bytes) {
    return reinterpret_cast<const void*>(bytes);
}

} // namespace engine
