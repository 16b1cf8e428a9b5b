// PVR parsing: every level it reports is read whole, so a range outside the
// file shows up as an out-of-bounds read.
#include "engine/support/PVRData.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const support::PVRCapabilities caps{.supportsNPOT = size % 2 == 0, .supportsBGRA8888 = size % 3 == 0};
    const std::optional<support::PVRData> pvr = support::unpackPVRData({data, size}, caps);
    if (!pvr) return 0;
    if (pvr->numberOfMipmaps > CC_PVRMIPMAP_MAX || !pvr->pixelFormatInfo) std::abort();
    volatile unsigned sum = 0;
    for (unsigned long i = 0; i < pvr->numberOfMipmaps; ++i)
        for (std::uint32_t j = 0; j < pvr->mipmaps[i].len; ++j)
            sum = sum + pvr->mipmaps[i].address[j];
    return 0;
}
