/*
 * Lays a row of tiles along a line through the model's position and then moves that row in two
 * ways. The constructor runs buildTiles once, which uses edgeDistance to learn how far the line
 * reaches to the design edges on both sides. Afterwards update and scrollWithCamera push the same
 * scroll node, so the drift and the camera's movement add up. If building stops early the node
 * stays empty, and hasTiles keeps both from moving it.
 */
#include "world2d/QKPObjectBackgroundLayer.h"

#include <iterator>
#include <vector>

#include "engine/2d/Sprite.h"
#include "engine/math/MathHelpers.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelSpriteContainers.h"
#include "world2d/CCParallaxScrollNode.h"

namespace {

// The drift's time factor: the scroll node's velocity unit undone.
constexpr float kBackgroundDriftTime = 0.03125f;

}  // namespace

QKPObjectBackgroundLayer* QKPObjectBackgroundLayer::create(const std::shared_ptr<QKModelObjectBackground>& model) {
  if (!model) return nullptr;
  auto* layer = new QKPObjectBackgroundLayer(model);
  layer->autorelease();
  return layer;
}

QKPObjectBackgroundLayer::QKPObjectBackgroundLayer(const std::shared_ptr<QKModelObjectBackground>& model)
    : QKPObject(model), scrollNode_(CCParallaxScrollNode::create()) {
  setObjectKind(kKindBackground);
  scrollNode_->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
  buildTiles(*model);
}

// Casts a segment from the position to a far point and measures it up to the first edge hit. In a
// design 1136 wide, unrotated, with x = 300, the back gives 1300 * (300 / 1300) = 300 and the
// front 836.
float QKPObjectBackgroundLayer::edgeDistance(const QKModelObjectBackground& model, float direction) {
  const engine::Vec2 p = model.position(0.0f, 0);
  const float angle = -(model.rotation(0.0f, 0) * engine::kRadiansPerDegree);
  const engine::Vec2 far = engine::Vec2(direction < 0.0f ? kFarBehind : kFarAhead, p.y).rotateByAngle(p, angle);
  const engine::Size& design = QKModelGeneralSettings::getInstance()->designSize();
  // The first corner is repeated so that the pairs close the rectangle: five points, four edges.
  const engine::Vec2 corners[] = {engine::Vec2(0.0f, 0.0f), engine::Vec2(0.0f, design.height),
                                  engine::Vec2(design.width, design.height), engine::Vec2(design.width, 0.0f),
                                  engine::Vec2(0.0f, 0.0f)};
  for (std::size_t i = 0; i + 1 < std::size(corners); ++i) {
    float s = 0.0f;
    float t = 0.0f;
    if (!engine::Vec2::isLineIntersect(p, far, corners[i], corners[i + 1], &s, &t)) continue;
    // Accepts only a crossing between p and far that lies on the edge itself, not on its
    // extension.
    if (s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f) return (far - p).length() * s;
  }
  return 0.0f;
}

void QKPObjectBackgroundLayer::buildTiles(const QKModelObjectBackground& model) {
  const std::shared_ptr<QKModelSpriteContainer> image = model.displaySprite();
  if (!image || image->sprites().empty()) return;
  const engine::Size imageSize = image->sizeAt(0.0f);
  const engine::Vec2 position = model.position(0.0f, 0);
  const engine::Vec2 scale = model.scale(0.0f, 0);
  const float rotation = model.rotation(0.0f, 0);
  const float behind = edgeDistance(model, -1.0f);
  const float ahead = edgeDistance(model, 1.0f);

  // One scaled tile width beyond the back edge: x = 300, behind = 300 and a 200 wide tile give
  // -200, then turned about the position onto the slanted line.
  startPosition_ = engine::Vec2(position.x - (scale.x * imageSize.width + behind), position.y)
                       .rotateByAngle(position, -(rotation * engine::kRadiansPerDegree));
  setPosition(startPosition_);
  setRotation(rotation);

  // Three tile widths to spare: with those numbers 600 + 1136 = 1736, which nine steps of 200
  // fill.
  const float total = imageSize.width * scale.x * 3.0f + (ahead + behind);
  const float opacity = model.opacity(0.0f, 0) * 255.0f;
  std::vector<engine::Sprite*> tiles;
  // Each tile comes retained for us; the scroll node keeps those it takes.
  auto releaseTiles = [&tiles]() {
    for (engine::Sprite* tile : tiles) tile->release();
  };
  float covered = 0.0f;
  while (total >= covered) {
    engine::Sprite* tile = image->getSprite(1.0f, true);
    if (tile == nullptr) {
      releaseTiles();
      return;
    }
    tiles.push_back(tile);
    tile->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    tile->setScaleX(scale.x);
    tile->setScaleY(scale.y);
    tile->setContentSize(imageSize);
    // The fraction is cut off: an opacity of 0.5 gives 127.5, stored as 127.
    tile->setOpacity(static_cast<std::uint8_t>(static_cast<int>(opacity)));
    const float step = tile->getContentSize().width * tile->getScaleX() + model.tilingOffset();
    // A tile that covers nothing (or a gap that eats it) would never fill the strip.
    if (tile->getContentSize().width == 0.0f || step <= 0.0f) {
      releaseTiles();
      return;
    }
    covered += step;
  }
  // Undoes the layer's own rotation for the tiles, so the images stay upright while the row runs
  // along the slant.
  if (model.fixedRotation()) scrollNode_->setChildRotation(-rotation);
  scrollNode_->addRepeatingRow(tiles, 0, engine::Vec2(model.speed(), 0.0f),
                               engine::Vec2(0.0f, -imageSize.height * 0.5f * scale.y), engine::Vec2(1.0f, 0.0f),
                               engine::Vec2::ZERO, engine::Vec2(model.tilingOffset() * scale.x - 1.0f, 0.0f));
  releaseTiles();
  scrollNode_->setWrapRange(engine::Size(total, 0.0f));
  addChild(scrollNode_.get());
}

bool QKPObjectBackgroundLayer::hasTiles() const { return !scrollNode_->getChildren().empty(); }

// Undoes the shifts made to the layer's position; the scroll node's own offset is left as it is.
void QKPObjectBackgroundLayer::reset() { setPosition(startPosition_); }

void QKPObjectBackgroundLayer::update(float dt) {
  QKPObject::update(dt);
  if (hasTiles()) scrollNode_->applyVelocity(engine::Vec2(-1.0f, -1.0f), dt * kBackgroundDriftTime);
}

void QKPObjectBackgroundLayer::scrollWithCamera(float s, float dt) {
  if (hasTiles()) scrollNode_->applyVelocity(engine::Vec2(-s, -s), dt);
}
