// A model's values on their way to a physics library: one beyond what the libraries hold
// (base/QKWorldBounds.h) refuses the model there, with one line that names it.
#pragma once

#include "base/QKWorldBounds.h"

class QKModel;

// Writes, once for the model, that its `what` (a position, a size, a velocity...) lies beyond
// what the physics world holds and that it is refused there. Later refusals of the model are
// counted, not written. Safe on any thread.
void refuseFarModel(const QKModel& model, const char* what);
// How many refusals refuseFarModel had, said or counted.
long farModelRefusals();

// True when every value holds; otherwise the model is refused as above.
template <class... Values>
bool modelWithinWorld(const QKModel& model, const char* what, Values... values) {
  if (QKWorldBounds::holds(static_cast<float>(values)...)) return true;
  refuseFarModel(model, what);
  return false;
}
