#include "engine/core/CCObject.h"
