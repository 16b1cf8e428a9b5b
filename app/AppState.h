#pragma once
// What the application shows, in one line of text, for scripts that drive the
// real program (the end-to-end test under a virtual X server) and for tests:
//
//   "alert"                        a modal screen covers the game
//   "menu:<screen>"                the main menu: language, main, play,
//                                  capture-count, free-count, options, theme
//   "capture:turn <x>,<y> <x>,<y>..." a human seat's turn waits for a touch; the
//                                  points (view points, origin top left) are
//                                  one legal move: the ball, then its landing
//   "capture:next <x>,<y>"          after a capture: the next-player button
//   "capture:<busy|pause|over|starting>"
//   "free:<starting|ready|selected|pause>"
//   "none"                         nothing runs yet
//
// The move is found by a plain scan of the board (first ball, first hole),
// so asking draws no random numbers and changes nothing.

#include <string>

class CCDirector;
class MyNavigationController;

namespace app {
std::string describeState(CCDirector* director, const MyNavigationController* navController);
} // namespace app
