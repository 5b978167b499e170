/*
 * Makes a layer the size of the window; its centred anchor serves rotation and scale, not its
 * position.
 */
#include "engine/2d/Layer.h"

#include "engine/core/Services.h"

namespace engine {

Layer* Layer::create() {
  auto* layer = new Layer();
  layer->init();
  layer->autorelease();
  return layer;
}

bool Layer::init() {
  setIgnoreAnchorPointForPosition(true);
  setAnchorPoint(Vec2(0.5f, 0.5f));
  setContentSize(services().winSize());
  return true;
}

}  // namespace engine
