// Base64 decoding, into a buffer of the bound's size and into a short one.
#include "engine/support/Base64.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<unsigned char> whole = base64DecodeAlloc({data, size});
    if (whole.size() > base64DecodedMaxLength(size)) std::abort();
    std::vector<unsigned char> small(size % 7);
    std::size_t length = 0;
    if (base64Decode({data, size}, small, length) == 0 && length > small.size()) std::abort();
    return 0;
}
