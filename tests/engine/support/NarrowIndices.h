#pragma once
// Texture atlases made while a ScopedNarrowIndices lives use 16-bit element
// indices, as on a GL without GL_OES_element_index_uint, whatever the test
// context offers.

#include "engine/gl/CCConfiguration.h"

namespace enginetest {

class ScopedNarrowIndices {
public:
    ScopedNarrowIndices() { CCConfiguration::forceElementIndexUintOff(true); }
    ~ScopedNarrowIndices() { CCConfiguration::forceElementIndexUintOff(false); }
    ScopedNarrowIndices(const ScopedNarrowIndices&) = delete;
    ScopedNarrowIndices& operator=(const ScopedNarrowIndices&) = delete;
};

// Whether the test context takes 32-bit indices (Mesa's does).
inline bool wideIndicesAvailable() {
    return CCConfiguration::sharedConfiguration()->supportsElementIndexUint();
}

} // namespace enginetest
