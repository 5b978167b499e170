// The engine demonstration scene, shared by the demo program and the rendering test.
#pragma once

#include "engine/2d/Scene.h"

namespace demo {

// Where the demo puts things, in design points (1136 × 640, y up), for the test that
// checks the rendered frame.
inline constexpr float kDesignWidth = 1136.0f;
inline constexpr float kDesignHeight = 640.0f;

// Needs the frames of "demo_atlas.plist" in the sprite-frame cache. Builds:
// - for the default camera (mask 1): four tiles from the atlas at y = 500, x = 200, 300,
//   400, 500, each 64 × 64; a "spinner" card at (568, 300) scaled 3 whose child, an
//   arrow (a rotated atlas frame), sits 120 points to its right turned 90° clockwise;
//   the spinner turns 45° a second.
// - for a perspective camera (flag USER1, depth 50, at z = 500 looking down −z): a card
//   turned 40° about y, centred on screen point (180, 120).
// - for an orthographic interface camera (flag USER2, depth 100): a yellow bar 32 points
//   high along the top edge, and a card at (1000, 100) only this camera draws.
engine::Scene* createDemoScene();

}  // namespace demo
