/*
 * Scrolls a layer's sprites at individual rates and wraps them round, so that a short row can fill
 * a long strip. Adding a sprite, singly or as part of a row, makes a record of its scrolling
 * values and puts the sprite in the layer; applyVelocity then walks the records and moves their
 * nodes. A record holds its node by bare pointer, so the node has to stay alive as long as the
 * record is used.
 */
#include "world2d/CCParallaxScrollNode.h"

#include <cmath>

#include "engine/2d/Sprite.h"
#include "engine/director/Director.h"

CCParallaxScrollOffset* CCParallaxScrollOffset::createFor(engine::Node* node, const engine::Vec2& ratio,
                                                          const engine::Vec2& position,
                                                          const engine::Vec2& wrapDistance,
                                                          const engine::Vec2& ownVelocity) {
  auto* record = new CCParallaxScrollOffset();
  record->setup(node, ratio, position, wrapDistance, ownVelocity);
  record->autorelease();
  return record;
}

void CCParallaxScrollOffset::setup(engine::Node* node, const engine::Vec2& ratio, const engine::Vec2& position,
                                   const engine::Vec2& wrapDistance, const engine::Vec2& ownVelocity) {
  ratio_ = ratio;
  wrapDistance_ = wrapDistance;
  ownVelocity_ = ownVelocity;
  startPosition_ = position;
  node->setPosition(position);
  node->setAnchorPoint(engine::Vec2::ZERO);
  child_ = node;
}

CCParallaxScrollNode* CCParallaxScrollNode::create() {
  auto* node = new CCParallaxScrollNode();
  if (!node->init()) {
    delete node;
    return nullptr;
  }
  node->autorelease();
  return node;
}

bool CCParallaxScrollNode::init() {
  if (!engine::Layer::init()) return false;
  offsets_.clear();
  wrapRange_ = engine::Director::getInstance()->getWinSize();
  setAnchorPoint(engine::Vec2::ZERO);
  childRotation_ = 0.0f;
  return true;
}

void CCParallaxScrollNode::addScrolledChild(engine::Sprite* sprite, int zOrder, const engine::Vec2& ratio,
                                            const engine::Vec2& position, const engine::Vec2& wrapDistance,
                                            const engine::Vec2& ownVelocity) {
  const engine::Size& size = sprite->getContentSize();
  // The sprite is anchored at its middle, so the corner position is moved by half the scaled size:
  // 100 x 40 at scale 2, placed at (10, 0), gets its centre at (110, 40).
  const engine::Vec2 centre =
      position + engine::Vec2(size.width * sprite->getScaleX() * 0.5f, size.height * sprite->getScaleY() * 0.5f);
  // Setup anchors the sprite at (0, 0), so the centre anchor has to be set after this line. The
  // list's reference keeps the autoreleased record alive.
  offsets_.emplace_back(CCParallaxScrollOffset::createFor(sprite, ratio, centre, wrapDistance, ownVelocity));
  sprite->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
  // The rotation is copied once; a later setChildRotation reaches only sprites added after it.
  sprite->setRotation(childRotation_);
  addChild(sprite, zOrder);
}

void CCParallaxScrollNode::addRepeatingRow(const std::vector<engine::Sprite*>& sprites, int zOrder,
                                           const engine::Vec2& ratio, const engine::Vec2& position,
                                           const engine::Vec2& direction, const engine::Vec2& ownVelocity,
                                           const engine::Vec2& gap) {
  // The whole length is needed before the first sprite is added, as each record takes it as its
  // wrap distance. Three sprites 100 wide with gap 10 and direction (1, 0) give 330 in x and start
  // at 0, 110 and 220.
  engine::Vec2 length;
  for (const engine::Sprite* sprite : sprites) {
    const engine::Size& size = sprite->getContentSize();
    length.x += size.width * sprite->getScaleX() + gap.x * direction.x;
    length.y += size.height * sprite->getScaleY() + gap.y * direction.y;
  }
  engine::Vec2 current = position;
  for (engine::Sprite* sprite : sprites) {
    addScrolledChild(sprite, zOrder, ratio, current, length, ownVelocity);
    const engine::Size& size = sprite->getContentSize();
    current.x += (size.width * sprite->getScaleX() + gap.x) * direction.x;
    current.y += (size.height * sprite->getScaleY() + gap.y) * direction.y;
  }
}

void CCParallaxScrollNode::applyVelocity(const engine::Vec2& velocity, float dt) {
  const engine::Vec2 scaled = velocity * kVelocityUnit;
  for (const engine::RefPtr<CCParallaxScrollOffset>& record : offsets_) {
    engine::Node* child = record->child();
    const engine::Vec2 total = scaled + record->ownVelocity() * kVelocityUnit;
    // The ratio scales the child's own velocity as well as the shared one.
    const engine::Vec2 offset((total.x * dt) * record->ratio().x, (total.y * dt) * record->ratio().y);
    engine::Vec2 position = child->getPosition() + offset;
    const engine::Size& size = child->getContentSize();
    // A child wraps only towards the side it moves to, so one at rest stays put. The jump is
    // applied to the position reached, which keeps the overshoot and so the row's spacing: width
    // 100, wrap distance 330, x -99 and offset -3 give -102, then 228.
    if ((offset.x < 0.0f && position.x + size.width * child->getScaleX() < 0.0f) ||
        (offset.x > 0.0f && position.x > wrapRange_.width)) {
      position.x -= std::copysign(std::fabs(record->wrapDistance().x), offset.x);
    }
    if ((offset.y < 0.0f && position.y + size.height * child->getScaleY() < 0.0f) ||
        (offset.y > 0.0f && position.y > wrapRange_.height)) {
      position.y -= std::copysign(std::fabs(record->wrapDistance().y), offset.y);
    }
    child->setPosition(position);
  }
}
