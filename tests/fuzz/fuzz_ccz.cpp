// The "CCZ!" container.
#include "engine/support/FileData.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto body = support::inflateCCZBuffer({data, size}, nullptr, std::size_t{16} << 20);
    // A container answers exactly the length its header states.
    if (body && (size < 16 || body->size() != (std::size_t{data[12]} << 24 | std::size_t{data[13]} << 16 |
                                               std::size_t{data[14]} << 8 | data[15])))
        std::abort();
    return 0;
}
