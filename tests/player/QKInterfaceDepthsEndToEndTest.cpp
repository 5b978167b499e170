// The real player on a game whose first screen shows entities over and under its background
// image: an entity with a sprite animation in 3D mode, and one with a 3D model, each lies over the
// image at a greater "Z Depth" and under it at a smaller one.
#include <gtest/gtest.h>

#include <string>

#include "player/PlayerEndToEnd.h"
#include "player/PlayerTestSupport.h"

namespace {
namespace interfacedepths {

// The screen the start screen loads: the menu's background image at depth 1 over the window, and
// entity-proxy objects along y = 320: the sample's green button image as a sprite animation in
// 3D mode at (200, depth 2) and (450, depth 0), and the sample's crate as an unlit pink model
// 100 points wide at (700, depth 2) and (950, depth 0).
constexpr char kDepthsScreen[] = R"([
  {"id": 9000, "class": "QKModelScreen", "attributes": {"Name": "Depths", "Key": "depths",
   "Open Animation Frames": 0, "Close Animation Frames": 0}, "children": [9001, 9011, 9021, 9031, 9041]},
  {"id": 9001, "class": "QKModelObjectImage",
   "attributes": {"Name": "Backdrop", "Image": 101, "Position": [568.0, 320.0], "Scale": [8.0, 8.0], "Z Depth": 1}},
  {"id": 9005, "class": "QKModelAnimation", "attributes": {"Name": "Green look", "Duration": 1.0}, "children": [9006]},
  {"id": 9006, "class": "QKModelObjectImage", "attributes": {"Name": "Green frame", "Image": 110, "Scale": [0.5, 1.0]}},
  {"id": 9010, "class": "QKModelAssetUnitActorUi", "attributes": {"Name": "Sprite over", "Collision Group": "0"},
   "children": [9013]},
  {"id": 9013, "class": "QKModelComponentAnimation", "attributes": {"Name": "Look", "Animation": 9005}},
  {"id": 9011, "class": "QKModelObjectEntityProxy",
   "attributes": {"Name": "Sprite over", "Asset": 9010, "Position": [200.0, 320.0], "Z Depth": 2}, "children": [9012]},
  {"id": 9012, "class": "QKModelEntityAsset", "attributes": {"Name": "Sprite over entity", "Asset": 9010}},
  {"id": 9020, "class": "QKModelAssetUnitActorUi", "attributes": {"Name": "Sprite under", "Collision Group": "0"},
   "children": [9023]},
  {"id": 9023, "class": "QKModelComponentAnimation", "attributes": {"Name": "Look", "Animation": 9005}},
  {"id": 9021, "class": "QKModelObjectEntityProxy",
   "attributes": {"Name": "Sprite under", "Asset": 9020, "Position": [450.0, 320.0], "Z Depth": 0}, "children": [9022]},
  {"id": 9022, "class": "QKModelEntityAsset", "attributes": {"Name": "Sprite under entity", "Asset": 9020}},
  {"id": 9030, "class": "QKModelAssetUnitActorUi", "attributes": {"Name": "Model over", "Collision Group": "0"},
   "children": [9033]},
  {"id": 9033, "class": "QKModelComponentAnimation3D", "attributes": {"Name": "Model", "Enabled": true, "Mesh": 121,
   "Material": "kShadeless", "Color": [255.0, 0.0, 90.0, 255.0], "Scale": [2.0, 2.0, 2.0]}},
  {"id": 9031, "class": "QKModelObjectEntityProxy",
   "attributes": {"Name": "Model over", "Asset": 9030, "Position": [700.0, 320.0], "Z Depth": 2}, "children": [9032]},
  {"id": 9032, "class": "QKModelEntityAsset", "attributes": {"Name": "Model over entity", "Asset": 9030}},
  {"id": 9040, "class": "QKModelAssetUnitActorUi", "attributes": {"Name": "Model under", "Collision Group": "0"},
   "children": [9043]},
  {"id": 9043, "class": "QKModelComponentAnimation3D", "attributes": {"Name": "Model", "Enabled": true, "Mesh": 121,
   "Material": "kShadeless", "Color": [255.0, 0.0, 90.0, 255.0], "Scale": [2.0, 2.0, 2.0]}},
  {"id": 9041, "class": "QKModelObjectEntityProxy",
   "attributes": {"Name": "Model under", "Asset": 9040, "Position": [950.0, 320.0], "Z Depth": 0}, "children": [9042]},
  {"id": 9042, "class": "QKModelEntityAsset", "attributes": {"Name": "Model under entity", "Asset": 9040}}
])";
constexpr int kStartScreenId = 2;
const Rgb kModelPink{255, 0, 90};

using InterfaceDepthsEndToEnd = PlayerEndToEnd;

TEST_F(InterfaceDepthsEndToEnd, SpriteAnimationsInThreeDModeAndModelsLieOverOrUnderTheImageByDepth) {
  QKJson description = PlayerGame::sampleDescription();
  for (QKJson& model : description["models"]) {
    if (model["id"] == kStartScreenId) model["connections"]["Load"] = QKJson::parse(R"([[9000, "Load"]])");
  }
  for (const QKJson& model : QKJson::parse(kDepthsScreen)) description["models"].push_back(model);
  startPlayer(makeGame(description));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  // Those over the image first: once they show, the screen is drawn whole.
  EXPECT_TRUE(waitFor(Place{200, 320}, kGreen, 30s).has_value()) << "the sprite animation over the image";
  EXPECT_TRUE(waitFor(Place{700, 320}, kModelPink, 30s).has_value()) << "the model over the image";
  EXPECT_TRUE(near(colorAt(Place{450, 320}), kMenu)) << "the sprite animation under the image";
  EXPECT_TRUE(near(colorAt(Place{950, 320}), kMenu)) << "the model under the image";
  endPlayer();
}

}  // namespace interfacedepths
}  // namespace
