// Entities shown on an interface screen, drawn on a real GL context (SDL's offscreen driver):
// their 3D models and their sprite animations lie among the screen's images by the "Z Depth"
// of their entity-proxy objects, whatever the sprite animation's display mode.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/QKPObjectAccelerometer.h"
#include "app/input/QKPInputController.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/renderer/Texture2D.h"
#include "engine_gl/GLEngineTest.h"
#include "model/QKAttributeColor.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeReferences.h"
#include "model/QKAttributeSize.h"
#include "model/QKAttributeString.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelScreens.h"
#include "models/QKModelSpriteContainers.h"
#include "models/components/QKModelAnimationComponents.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelEntityAsset.h"
#include "package/QKModelController.h"
#include "player/PlayerTestSupport.h"
#include "player/QKPlayerEntry.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKSceneTransitionController.h"
#include "support/SetAttribute.h"

namespace {

using gltest::colorNear;
using modeltest::set;

// A cube from -1 to 1 on every axis: 100 points wide on an interface.
constexpr char kInterfaceCube[] =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
    "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 4 7 3\nf 4 8 7\nf 1 5 8\nf 1 8 4\nf 2 3 7\nf 2 7 6\n";

// Each colour fills a different channel, so a sampled pixel can match only one of the three.
const gltest::Rgb kBackdropBlue{0, 0, 255};
const gltest::Rgb kSpriteRed{255, 0, 0};
const gltest::Rgb kModelGreen{0, 255, 0};

// Fixture that builds the game's models in code rather than from a description. The helpers nest:
// image() feeds spriteAnimation(), and entity() wraps what spriteAnimation() or model3D() returns.
// The models go into the one QKModelController, so TearDown has to clear it for the next test.
class InterfaceEntitiesRendering : public gltest::GLEngineTest {
 protected:
  void SetUp() override {
    gltest::GLEngineTest::SetUp();
    installPlayerLayers();
    game_ = std::make_unique<PlayerGame>();
    game_->copySampleMedia();  // the game's shaders
    std::filesystem::copy(std::filesystem::path(QK_PLAYER_PROGRAM).parent_path() / "scripts", game_->root() / "scripts",
                          std::filesystem::copy_options::recursive);
    // The view and the general settings get the same size, so positions set on models and the
    // points sampled from the frame share one scale.
    view_->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::FIXED_HEIGHT);
    set<QKAttributeSize>(*QKModelGeneralSettings::getInstance(), "Design Size", engine::Size(kWidth, kHeight));
  }
  // The base fixture is torn down last, since the textures dropped here are GL objects and need
  // their context to be deleted. The cached sprite frames hold textures too, so they go along with
  // textures_.
  void TearDown() override {
    QKSceneTransitionController::destroyInstance();
    QKPScreenManager::destroyInstance();
    QKPInputController::destroyInstance();
    QKPObjectAccelerometer::destroyInstance();
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    textures_.clear();
    QKModelController::getInstance()->clear();
    game_.reset();
    gltest::GLEngineTest::TearDown();
  }

  // Hands back the pointer it was given, so that a model can be created, registered and stored in
  // one expression.
  template <typename Model>
  static std::shared_ptr<Model> registered(std::shared_ptr<Model> model) {
    QKModelController::getInstance()->addModel(model, QKModel::kAppend);
    return model;
  }
  // An image of one 16 × 16 frame of the colour, scaled, at the position.
  std::shared_ptr<QKModelObjectImage> image(const gltest::Rgb& color, engine::Vec2 position, engine::Vec2 scale) {
    const std::vector<unsigned char> pixels = [&] {
      std::vector<unsigned char> rgba;
      // 256 pixels of four bytes each, RGBA with full alpha, make the 1024 bytes that the 16 by 16
      // texture is filled from.
      for (int i = 0; i < 16 * 16; ++i) {
        rgba.insert(rgba.end(), {static_cast<unsigned char>(color.r), static_cast<unsigned char>(color.g),
                                 static_cast<unsigned char>(color.b), 255});
      }
      return rgba;
    }();
    engine::RefPtr<engine::Texture2D> texture(new engine::Texture2D());
    // The new texture starts with one reference and the RefPtr adds its own; giving up the first
    // leaves the RefPtr as the owner.
    texture->release();
    texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), 16, 16, true);
    textures_.push_back(texture);
    std::shared_ptr<QKModelSpriteContainer> container = registered(QKModelSpriteContainer::create());
    std::shared_ptr<QKModelSprite> sprite = registered(QKModelSprite::create());
    // The frame is cached under the sprite model's own frame name, so the sprite must exist first.
    // This is how the sprite gets a picture with no image file behind it.
    engine::SpriteFrameCache::getInstance()->addSpriteFrame(
        engine::SpriteFrame::createWithTexture(texture.get(), engine::Rect(0, 0, 16, 16)), sprite->frameName());
    container->addChild(sprite, true);
    std::shared_ptr<QKModelObjectImage> made = registered(QKModelObjectImage::create());
    made->setImage(container);
    made->setPosition(position);
    made->setScale(scale);
    return made;
  }
  // An entity-proxy object at the depth whose asset has the one component.
  static std::shared_ptr<QKModelObjectEntityProxy> entity(const std::shared_ptr<QKModel>& component, float x,
                                                          int zDepth) {
    std::shared_ptr<QKModelAssetUnitActorUi> asset = registered(QKModelAssetUnitActorUi::create());
    // The component is registered here because spriteAnimation() and model3D() return it straight
    // from create().
    asset->addChild(registered(component), true);
    std::shared_ptr<QKModelObjectEntityProxy> proxy = registered(QKModelObjectEntityProxy::create("Shown"));
    proxy->setAsset(asset);
    std::shared_ptr<QKModelEntityAsset> placed = registered(QKModelEntityAsset::create());
    // The asset is set twice, on the proxy and on the entity placed inside it, and both must name
    // the same one.
    placed->setAsset(asset);
    proxy->addChild(placed, true);
    proxy->setPosition(engine::Vec2(x, kRow));
    proxy->setZDepth(zDepth);
    return proxy;
  }
  // A red square of 64 points, in 3D mode or flat.
  std::shared_ptr<QKModel> spriteAnimation(bool mode3D) {
    std::shared_ptr<QKModelAnimation> animation = registered(QKModelAnimation::create());
    // The animation's only frame: 16 pixels scaled by 4 give the 64 points, centred on the entity.
    animation->addChild(image(kSpriteRed, engine::Vec2::ZERO, engine::Vec2(4, 4)), true);
    std::shared_ptr<QKModelComponentAnimation> component = QKModelComponentAnimation::create();
    component->attr<"Animation">()->setReferencedModel(animation, true);
    set<QKAttributeBool>(*component, "3D Mode", mode3D);
    return component;
  }
  // A green unlit cube.
  std::shared_ptr<QKModel> model3D() {
    std::shared_ptr<QKModelMesh> mesh = registered(QKModelMesh::create());
    const std::filesystem::path file = game_->root() / mesh->filePath();
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before the screen loads the mesh.
    std::ofstream(file, std::ios::binary) << kInterfaceCube;
    std::shared_ptr<QKModelComponentAnimation3D> component = QKModelComponentAnimation3D::create();
    set<QKAttributeBool>(*component, "Enabled", true);
    // Without lighting the cube shows its plain colour, which the test can then compare with
    // kModelGreen.
    set<QKAttributeStringList>(*component, "Material", std::string("kShadeless"));
    set<QKAttributeColor>(*component, "Color", engine::Color4F(0, 255, 0, 255));
    component->findAttributeOfType<QKAttributeMesh>("Mesh")->setReferencedModel(mesh, true);
    return component;
  }

  // Shared by the backdrop, the entities and the sampled points, so a sample falls on the middle
  // of its entity.
  static constexpr float kRow = 320.0f;
  std::unique_ptr<PlayerGame> game_;
  std::vector<engine::RefPtr<engine::Texture2D>> textures_;
};

TEST_F(InterfaceEntitiesRendering, ModelsAndSpriteAnimationsLieAmongTheImagesByTheirDepth) {
  struct InterfaceEntityCase {
    const char* what;
    enum { kModel3D, kSprite3D, kSpriteFlat } kind;
    int zDepth;  // the backdrop image lies at 1
    gltest::Rgb seen;
  };
  // Each kind appears once below the backdrop's depth and once above it. Below, the backdrop's
  // blue must cover the entity; above, the entity's own colour must show.
  const InterfaceEntityCase cases[] = {
      {"a 3D model under the image", InterfaceEntityCase::kModel3D, 0, kBackdropBlue},
      {"a 3D model over the image", InterfaceEntityCase::kModel3D, 2, kModelGreen},
      {"a 3D-mode sprite animation under the image", InterfaceEntityCase::kSprite3D, 0, kBackdropBlue},
      {"a 3D-mode sprite animation over the image", InterfaceEntityCase::kSprite3D, 2, kSpriteRed},
      {"a flat sprite animation under the image", InterfaceEntityCase::kSpriteFlat, 0, kBackdropBlue},
      {"a flat sprite animation over the image", InterfaceEntityCase::kSpriteFlat, 2, kSpriteRed},
  };
  std::shared_ptr<QKModelScreen> screen = registered(QKModelScreen::create());
  // With no opening frames the screen stands in its final state by the time the frame is captured.
  set<QKAttributeInt>(*screen, "Open Animation Frames", 0);
  set<QKAttributeInt>(*screen, "Close Animation Frames", 0);
  // A blue band across the window, 256 points high, over the row of entities.
  std::shared_ptr<QKModelObjectImage> backdrop = image(kBackdropBlue, engine::Vec2(568, kRow), engine::Vec2(80, 16));
  // The backdrop is added before the entities, so the order of adding alone would not put it over
  // those at depth 0; the depth has to.
  backdrop->setZDepth(1);
  screen->addChild(backdrop, true);
  std::vector<float> columns;
  for (const InterfaceEntityCase& c : cases) {
    // Columns run 120, 300, 480 and so on to 1020. Steps of 180 keep even the 100-point cubes
    // apart, and the backdrop, 1280 points wide around 568, reaches from -72 to 1208 and so lies
    // behind or over them all.
    const float x = 120.0f + 180.0f * static_cast<float>(columns.size());
    columns.push_back(x);
    std::shared_ptr<QKModel> component =
        c.kind == InterfaceEntityCase::kModel3D ? model3D() : spriteAnimation(c.kind == InterfaceEntityCase::kSprite3D);
    screen->addChild(entity(component, x, c.zDepth), true);
  }
  QKSceneTransitionController::getInstance()->navigate(screen);
  for (int i = 0; i < 3; ++i) {
    // The capture is requested just before the third frame runs, after two frames in which the
    // screen can load and settle. frame_ takes ownership of the image.
    if (i == 2) director()->captureScreen([this](engine::Image* captured) { frame_.reset(captured); });
    director()->runFrame(1.0f / 60.0f);
  }
  // Sampling reads the captured frame, so the test stops here if none arrived.
  ASSERT_TRUE(frame_);
  // columns was filled in the order of cases, so one index serves both.
  for (std::size_t i = 0; i < columns.size(); ++i) {
    EXPECT_TRUE(colorNear(at(columns[i], kRow), cases[i].seen)) << cases[i].what;
  }
}

}  // namespace
