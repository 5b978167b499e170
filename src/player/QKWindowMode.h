// The game window's two forms: full screen (a borderless window covering the display it is on)
// and windowed (half the display, swapped for a portrait game, centred).
#pragma once

#include "engine/math/Rect.h"

struct QKWindowGeometry {
  bool borderless = false;
  int x = 0;
  int y = 0;
  int frameWidth = 0;
  int frameHeight = 0;
};

// Where the window goes and its drawable size, for the bounds of its display.
QKWindowGeometry windowGeometry(const engine::Rect& display, bool fullscreen, bool landscape);

// Puts the director's window into that form, from the bounds of the display it is on and the
// general settings' orientation. Main thread only.
void setWindowMode(bool fullscreen);
