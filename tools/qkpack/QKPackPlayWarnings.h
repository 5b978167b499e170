// What a build warns of: what the player loads from a description but would play otherwise than
// the description says, or what a person could not reach in the game it makes. One line each,
// naming the model and what to do; the build still succeeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qkpack/QKPackJson.h"

// A described model, once the player's loading has made it on the model controller.
struct QKBuiltModel {
  std::uint32_t id = 0;
  std::string className;
  std::string where;                   // as messages name it: model 3 "Menu" (QKModelScreen, models[2])
  const QKJson* attributes = nullptr;  // what the description gives under "attributes" and "entries"
  const QKJson* entries = nullptr;
};

// Adds a line for each thing the player would play otherwise than `models` (in the description's
// order) say: a "Last ID" below an id, a "Font" that names no font, a screen's "Music" without a
// "Key", a button's "Action" the player does not know, and the screen flow (a loading screen that
// leads nowhere, a screen nothing leads to, a button not seen, one a click of which does nothing,
// and two buttons of one screen that a lookup by name cannot tell apart).
void addPlayWarnings(const std::vector<QKBuiltModel>& models, std::vector<std::string>& warnings);
