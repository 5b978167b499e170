#include "world3d/QKScreenScene3D.h"

#include "app/sound/QKSoundService.h"
#include "base/QKDebugLog.h"
#include "engine/2d/Camera.h"
#include "engine/2d/Scene.h"
#include "engine/director/Director.h"
#include "models/QKModelScene.h"
#include "models/QKModelScreens.h"
#include "models/entities/QKModelCamera.h"
#include "models/entities/QKModelLights.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKPScreenUi.h"
#include "screens/QKSceneTransitionController.h"
#include "world3d/QKEntityCameraCc.h"
#include "world3d/QKEntityLightSunCc.h"
#include "world3d/QKScene.h"

namespace {

// The world's sounds.
constexpr int kWorldSounds = 1;
// The 3D scene and its entities draw through cameras of the first user flag.
constexpr unsigned short kWorldCameraMask = 2;

// What the screens make of the 3D scene's classes.
class World3DServices final : public QKScreen3DServices {
 public:
  engine::Scene* createHostScene() const override { return QKScene::create(); }
  engine::Node* createCameraEntity(const std::shared_ptr<QKModelCamera>& model) const override {
    return QKEntityCameraCc::create(model, nullptr);
  }
  engine::Camera* cameraOf(engine::Node* cameraEntity) const override {
    auto* entity = dynamic_cast<QKEntityCameraCc*>(cameraEntity);
    return entity != nullptr ? entity->camera() : nullptr;
  }
  engine::Node* createSunEntity(const std::shared_ptr<QKModelLightSun>& model, unsigned lightMask) const override {
    QKEntityLightSunCc* sun = QKEntityLightSunCc::create(model, nullptr);
    sun->setLightMask(lightMask);
    return sun;
  }
  bool isMarkedRemoved(engine::Node* entity) const override {
    auto* node = dynamic_cast<QKEntityCc*>(entity);
    return node != nullptr && node->isMarkedRemoved();
  }
  QKScene3DScreen* createScene3D(const std::shared_ptr<QKModelScene>& model) const override {
    return model ? QKScreenScene3D::create(model) : nullptr;
  }
};

const World3DServices gWorld3DServices;

}  // namespace

void installWorld3d() { QKScreen3DServices::install(&gWorld3DServices); }

QKScreenScene3D* QKScreenScene3D::create(const std::shared_ptr<QKModelScene>& model) {
  auto* screen = new QKScreenScene3D(model);
  screen->autorelease();
  return screen;
}

QKScreenScene3D::QKScreenScene3D(std::shared_ptr<QKModelScene> model) : sceneModel_(std::move(model)) {}

QKScreenScene3D::~QKScreenScene3D() {
  debugLog("Scene 3D dealloc");
  unscheduleUpdate();
}

bool QKScreenScene3D::init() {
  if (!QKScene3DScreen::init() || !sceneModel_) return false;
  QKPScreenManager::getInstance()->resetForScene(sceneModel_->name());
  const engine::Color4F& color = sceneModel_->backgroundColor();
  backgroundColor_ = engine::Color4F(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, 1.0f);
  engine::Director::getInstance()->setClearColor(backgroundColor_);
  scheduleUpdate();
  setCameraMask(kWorldCameraMask, true);
  for (QKBaseAttribute* attribute : sceneModel_->attributes()) {
    if (attribute->name() != "UI" || attribute->connectionKind() != kConnectionOutput) continue;
    if (attribute->connections().empty()) continue;
    QKBaseAttribute* first = attribute->connections().front();
    if (first == nullptr || first->model() == nullptr) continue;
    QKSceneTransitionController::getInstance()->navigate(first->model()->sharedFromThis());
    break;
  }
  firstFrame_ = true;
  if (sceneModel_->muted()) setVisible(false);
  return true;
}

void QKScreenScene3D::update(float /*dt*/) {
  if (firstFrame_) {
    firstFrame_ = false;
    if (engine::Scene* host = getScene()) {
      for (engine::Camera* camera : host->getCameras()) {
        if (camera->getCameraFlag() == engine::CameraFlag::DEFAULT) camera->setVisible(false);
      }
    }
  }
  if (restartRequested_) {
    restartRequested_ = false;
    QKSceneTransitionController::getInstance()->navigate(sceneModel_);
    return;
  }
  if (paused_) return;
  // The world's frame (entities, scene path, physics) comes with the 3D scene work.
}

void QKScreenScene3D::setPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) {
    pauseAllSounds(kWorldSounds);
  } else {
    resumeAllSounds(kWorldSounds);
  }
}

void QKScreenScene3D::gameOver(bool over) {
  debugLog("GAME OVER from World3d");
  gameOver_ = over;
}

void QKScreenScene3D::setUiScreen(QKPScreenUi* screen) {
  engine::Node* host = getParent();
  if (host == nullptr || screen == nullptr) return;
  if (auto* previous = dynamic_cast<QKPScreenUi*>(host->getChildByTag(kUiScreenTag))) {
    // Held: removing it from the scene may release it.
    engine::RefPtr<QKPScreenUi> keep(previous);
    if (previous->cameraNode() != nullptr) previous->cameraNode()->removeFromParent();
    previous->removeFromParent();
  }
  screen->setGlobalZOrder(1.0f);
  if (screen->cameraNode() != nullptr) host->addChild(screen->cameraNode());
  host->addChild(screen, screen->getLocalZOrder(), kUiScreenTag);
  const std::shared_ptr<QKModelScreen>& model = screen->model();
  if (paused_) {
    if (shownScreens_.count(model) != 0) setPaused(false);
  } else {
    shownScreens_.insert(model);
  }
}
