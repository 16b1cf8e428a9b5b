#include "engine/core/ccEngineContext.h"

namespace engine {

Context& context() noexcept {
    static Context shared;
    return shared;
}

} // namespace engine
