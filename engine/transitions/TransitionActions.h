/*
 * Wraps the CCSequence, CCSpawn and CCDelayTime constructors as short free functions that return a
 * reference-counted finite-time action, so transitions can nest action lists inline.
 */
#pragma once
// Shorthands the transitions build their action lists with.

#include <initializer_list>

#include "engine/actions/CCActionInterval.h"

namespace engine::transition {

using Action = RefPtr<CCFiniteTimeAction>;

inline Action seq(std::initializer_list<CCFiniteTimeAction*> actions) {
    return CCSequence::actions(actions);
}
inline Action spawn(std::initializer_list<CCFiniteTimeAction*> actions) {
    return CCSpawn::actions(actions);
}
inline Action delay(double duration) {
    return CCDelayTime::actionWithDuration(duration);
}

} // namespace engine::transition
