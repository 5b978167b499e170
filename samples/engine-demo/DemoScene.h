// The engine demonstration scene, shared by the demo program and the rendering test.
#pragma once

#include "engine/2d/Scene.h"

namespace demo {

// Where the demo puts things, in design points (1136 × 640, y up), for the test that
// checks the rendered frame.
inline constexpr float kDesignWidth = 1136.0f;
inline constexpr float kDesignHeight = 640.0f;

// The click counter: a button (a green tile, yellow while pressed, 64 × 64 points) and
// the label beside it, "CLICKS: 0" at first, counting the button's clicks. Each letter
// of the demo font is 20 × 28 points and the pen moves 24 per letter.
inline constexpr float kButtonX = 800.0f;
inline constexpr float kButtonY = 420.0f;
inline constexpr float kCounterX = 850.0f;  // the label's left edge, centred on kButtonY
inline constexpr int kCounterLetterWidth = 24;

// Needs the frames of "demo_atlas.plist" in the sprite-frame cache and "demo_font.fnt"
// under the resource root. Builds:
// - for the default camera (mask 1): four tiles from the atlas at y = 500, x = 200, 300,
//   400, 500, each 64 × 64; a "spinner" card at (568, 300) scaled 3 whose child, an
//   arrow (a rotated atlas frame), sits 120 points to its right turned 90° clockwise;
//   the spinner turns 45° a second.
// - for a perspective camera (flag USER1, depth 50, at z = 500 looking down −z): a card
//   turned 40° about y, centred on screen point (180, 120).
// - for an orthographic interface camera (flag USER2, depth 100): a yellow bar 32 points
//   high along the top edge, a card at (1000, 100) only this camera draws, and the
//   click counter: a menu whose button sits at (kButtonX, kButtonY) and a label.
engine::Scene* createDemoScene();

}  // namespace demo
