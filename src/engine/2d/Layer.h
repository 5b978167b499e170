// A full-window node that groups a screen's content.
#pragma once

#include "engine/2d/Node.h"

namespace engine {

// Sized to the window; its position places its bottom-left corner, so a layer at (0, 0)
// covers the window.
class Layer : public Node {
 public:
  static Layer* create();
  bool init() override;

 protected:
  Layer() = default;
  ~Layer() override = default;
};

}  // namespace engine
