#pragma once
// The leaderboard service's own screens, drawn by the program: the sign-in
// screen and the leaderboard screen (each board's scores, highest first).

#include <functional>

#include "engine/nodes/CCLayer.h"

namespace leaderboardscreens {

// "Sign In" or "Cancel": `done(signedIn)`.
RefPtr<CCLayer> signInScreen(std::function<void(bool signedIn)> done);
// The two boards of the configuration, with a "Done" button.
RefPtr<CCLayer> leaderboardScreen(std::function<void(CCNode* screen)> done);

} // namespace leaderboardscreens
