// Background layers: where a layer starts from the design rectangle's edges, how its image is
// tiled into a row that overlaps by a pixel, the drift and the camera scroll with the wrap by
// the row length, and the layers the game field makes from its world's background models.
#include <gtest/gtest.h>

#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/SceneTestSupport.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelResources.h"
#include "world2d/CCParallaxScrollNode.h"
#include "world2d/QKPObjectBackgroundLayer.h"
#include "world2d/World2dTestSupport.h"

namespace {

using engine::Vec2;
using world2dtest::set;

// A 400 × 100 image.
std::shared_ptr<QKModelSpriteContainer> backgroundImage() {
  std::shared_ptr<QKModelSprite> sprite = QKModelSprite::create();
  set<QKAttributeSize>(*sprite, "Size", engine::Size(400, 100));
  engine::SpriteFrameCache::getInstance()->addSpriteFrame(
      engine::SpriteFrame::createWithTexture(enginetest::whiteTexture().get(), engine::Rect(0, 0, 400, 100)),
      sprite->frameName());
  std::shared_ptr<QKModelSpriteContainer> container = QKModelSpriteContainer::create();
  container->addChild(sprite, true);
  return container;
}

std::shared_ptr<QKModelObjectBackground> backgroundModel(Vec2 position, float speed, float tilingOffset,
                                                         bool withImage = true) {
  std::shared_ptr<QKModelObjectBackground> model = QKModelObjectBackground::create();
  model->setPosition(position);
  set<QKAttributeFloat>(*model, "Speed", speed);
  set<QKAttributeFloat>(*model, "Tiling Offset", tilingOffset);
  if (withImage) model->findAttributeOfType<QKAttributeSprite>("Image")->setSprite(backgroundImage(), true);
  return model;
}

std::vector<float> tileXs(const QKPObjectBackgroundLayer& layer) {
  std::vector<float> xs;
  for (const auto& record : layer.scrollNode()->offsets()) xs.push_back(record->child()->getPositionX());
  return xs;
}

class BackgroundLayers : public world2dtest::World2dTest {};

TEST_F(BackgroundLayers, TheEdgesOfTheDesignGiveTheDistancesBehindAndAhead) {
  struct BackgroundEdgeCase {
    Vec2 position;
    float rotation;
    float behind;
    float ahead;
  };
  const BackgroundEdgeCase cases[] = {
      {Vec2(100, 300), 0.0f, 100.0f, 1036.0f},
      // The edges are tried in order: a point on the left edge meets it first either way.
      {Vec2(0, 300), 0.0f, 0.0f, 0.0f},
      // A line above the design rectangle crosses none of its edges.
      {Vec2(100, 700), 0.0f, 0.0f, 0.0f},
      // Turned by 90 degrees the line runs down and up through the rectangle.
      {Vec2(100, 300), 90.0f, 340.0f, 300.0f},
  };
  for (const BackgroundEdgeCase& c : cases) {
    std::shared_ptr<QKModelObjectBackground> model = backgroundModel(c.position, 1.0f, 0.0f, false);
    set<QKAttributeFloat>(*model, "Rotation", c.rotation);
    EXPECT_NEAR(QKPObjectBackgroundLayer::edgeDistance(*model, -1.0f), c.behind, 1e-2f) << c.rotation;
    EXPECT_NEAR(QKPObjectBackgroundLayer::edgeDistance(*model, 1.0f), c.ahead, 1e-2f) << c.rotation;
  }
}

TEST_F(BackgroundLayers, TheImageIsTiledIntoARowThatOverlapsByAPixel) {
  QKPObjectBackgroundLayer* layer = QKPObjectBackgroundLayer::create(backgroundModel(Vec2(100, 300), 1.0f, 0.0f));
  ASSERT_TRUE(layer->hasTiles());
  // One image width and the distance behind to the left of the position.
  EXPECT_EQ(layer->startPosition(), Vec2(-400, 300));
  EXPECT_EQ(layer->getPosition(), Vec2(-400, 300));
  // Three images and the design width to cover: 2336, so six tiles of 399.
  EXPECT_EQ(tileXs(*layer), (std::vector<float>{200, 599, 998, 1397, 1796, 2195}));
  EXPECT_FLOAT_EQ(layer->scrollNode()->wrapRange().width, 2336.0f);
  for (const auto& record : layer->scrollNode()->offsets()) {
    // The row's height adds up too, but the tiles never move up or down.
    EXPECT_EQ(record->wrapDistance(), Vec2(2394, 600));
    EXPECT_EQ(record->ratio(), Vec2(1, 0));
    EXPECT_FLOAT_EQ(record->child()->getPositionY(), 0.0f);
  }
  // A positive tiling offset spaces the tiles by it.
  QKPObjectBackgroundLayer* spaced = QKPObjectBackgroundLayer::create(backgroundModel(Vec2(100, 300), 1.0f, 21.0f));
  EXPECT_FLOAT_EQ(tileXs(*spaced)[1] - tileXs(*spaced)[0], 420.0f);
}

TEST_F(BackgroundLayers, ABackgroundWithoutATileToShowStaysEmptyAndStill) {
  std::shared_ptr<QKModelObjectBackground> noImage = backgroundModel(Vec2(100, 300), 1.0f, 0.0f, false);
  // A gap that eats the whole image would never cover the strip.
  std::shared_ptr<QKModelObjectBackground> eaten = backgroundModel(Vec2(100, 300), 1.0f, -400.0f);
  for (const auto& model : {noImage, eaten}) {
    QKPObjectBackgroundLayer* layer = QKPObjectBackgroundLayer::create(model);
    EXPECT_FALSE(layer->hasTiles());
    EXPECT_TRUE(layer->scrollNode()->offsets().empty());
    layer->update(1.0f);
    layer->scrollWithCamera(10.0f, 1.0f);
  }
}

TEST_F(BackgroundLayers, TilesDriftAtTheirSpeedAndWrapByTheRowLength) {
  QKPObjectBackgroundLayer* still = QKPObjectBackgroundLayer::create(backgroundModel(Vec2(100, 300), 0.0f, 0.0f));
  const std::vector<float> before = tileXs(*still);
  still->update(5.0f);
  still->scrollWithCamera(10.0f, 1.0f);
  EXPECT_EQ(tileXs(*still), before);

  QKPObjectBackgroundLayer* layer = QKPObjectBackgroundLayer::create(backgroundModel(Vec2(100, 300), 1.0f, 0.0f));
  layer->update(1.0f);
  EXPECT_FLOAT_EQ(tileXs(*layer)[0], 199.0f);
  // The first tile's right edge passes x = 0 and it jumps right by the row length; the second
  // is not there yet.
  layer->update(600.0f);
  EXPECT_FLOAT_EQ(tileXs(*layer)[0], -401.0f + 2394.0f);
  EXPECT_FLOAT_EQ(tileXs(*layer)[1], -2.0f);
  // The camera's movement scrolls the tiles at their ratio, 32 units a second.
  QKPObjectBackgroundLayer* half = QKPObjectBackgroundLayer::create(backgroundModel(Vec2(100, 300), 0.5f, 0.0f));
  half->scrollWithCamera(10.0f, 1.0f / 60.0f);
  EXPECT_NEAR(tileXs(*half)[0], 200.0f - 10.0f * 32.0f / 60.0f * 0.5f, 1e-4f);
  // Moving right past the wrap range wraps to the left.
  half->scrollWithCamera(-300.0f, 1.0f);
  EXPECT_NEAR(tileXs(*half).back(), 2195.0f + 4800.0f - 10.0f * 32.0f / 60.0f * 0.5f - 2394.0f, 1e-2f);
  // A reset puts the layer back at its start.
  layer->setPosition(Vec2(5, 5));
  layer->reset();
  EXPECT_EQ(layer->getPosition(), Vec2(-400, 300));
}

class BackgroundWorld : public world2dtest::World2dRunTest {};

TEST_F(BackgroundWorld, TheGameFieldMakesTheShownLayersAndKeepsThemOnScreen) {
  std::shared_ptr<QKModelObjectBackground> shown = backgroundModel(Vec2(100, 300), 1.0f, 0.0f);
  shown->setZDepth(-5);
  shown->setScale(Vec2(0.0f, -1.0f));
  std::shared_ptr<QKModelObjectBackground> hidden = backgroundModel(Vec2(100, 300), 1.0f, 0.0f);
  set<QKAttributeBool>(*hidden, "Hidden", true);
  world_->addChild(shown, true);
  world_->addChild(hidden, true);
  set<QKAttributeFloat>(*world_, "Game Speed Min", 4.0f);
  set<QKAttributeFloat>(*world_, "Game Speed Max", 4.0f);

  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  std::vector<QKPObjectBackgroundLayer*> layers;
  for (engine::Node* child : field->camera()->getChildren()) {
    if (auto* layer = dynamic_cast<QKPObjectBackgroundLayer*>(child)) layers.push_back(layer);
  }
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0]->model(), shown);
  EXPECT_EQ(layers[0]->getLocalZOrder(), -5);
  EXPECT_EQ(shown->scale(0.0f, 0), Vec2(0.1f, 0.1f));

  // Whatever the camera does, the layer keeps its place on the screen.
  const Vec2 onScreen = layers[0]->getPosition() + field->camera()->getPosition();
  const float firstTile = tileXs(*layers[0])[0];
  frames(30);
  EXPECT_NE(field->camera()->getPosition(), Vec2::ZERO);
  const Vec2 after = layers[0]->getPosition() + field->camera()->getPosition();
  EXPECT_NEAR(after.x, onScreen.x, 1e-2f);
  EXPECT_NEAR(after.y, onScreen.y, 1e-2f);
  EXPECT_NE(tileXs(*layers[0])[0], firstTile);
}

}  // namespace
