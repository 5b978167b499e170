// Where the end-to-end tests see the sample game: the X server's screen, the player's window in
// its middle, and colours of the sample's screens (samples/sample-game: make_media.py, game.json).
#pragma once

#include "player/ProgramRun.h"

namespace samplescreen {

// The screen of the X server; the player's window takes half of it, in its middle, which is
// the game's design size: design points are window pixels.
inline constexpr int kScreenWidth = 2272;
inline constexpr int kScreenHeight = 1280;
inline constexpr int kWindowX = 568;
inline constexpr int kWindowY = 320;
inline constexpr int kWindowHeight = 640;

// The menu's background and the sample 3D scene's.
inline const Rgb kMenu{0, 96, 110};
inline const Rgb kSpace{20, 30, 90};

}  // namespace samplescreen
