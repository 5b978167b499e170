#include "engine/2d/Scene.h"

#include <algorithm>

#include "engine/2d/Camera.h"
#include "engine/core/Services.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Renderer.h"

namespace engine {

Scene* Scene::create() {
  auto* scene = new Scene();
  scene->init();
  scene->autorelease();
  return scene;
}

bool Scene::init() {
  Size winSize = services().winSize();
  setIgnoreAnchorPointForPosition(true);
  setAnchorPoint(Vec2(0.5f, 0.5f));
  setContentSize(winSize);
  defaultCamera_ = Camera::create();
  defaultCameraWinSize_ = winSize;
  addChild(defaultCamera_);
  return true;
}

Scene::Scene() = default;

Scene::~Scene() {
  for (Camera* camera : cameras_) camera->scene_ = nullptr;
}

void Scene::addCamera(Camera* camera) {
  cameras_.push_back(camera);
  cameraOrderDirty_ = true;
}

void Scene::removeCamera(Camera* camera) {
  cameras_.erase(std::remove(cameras_.begin(), cameras_.end(), camera), cameras_.end());
}

const std::vector<Camera*>& Scene::getCameras() {
  if (cameraOrderDirty_) {
    std::stable_sort(cameras_.begin(), cameras_.end(),
                     [](const Camera* a, const Camera* b) { return a->getDepth() < b->getDepth(); });
    cameraOrderDirty_ = false;
  }
  return cameras_;
}

void Scene::render(Renderer* renderer) {
  Services& shared = services();
  Size winSize = shared.winSize();
  if (defaultCamera_ != nullptr && !(winSize == defaultCameraWinSize_)) {
    // The window size changed (a new frame size under a fixed-side policy).
    defaultCamera_->initDefault(winSize);
    defaultCameraWinSize_ = winSize;
  }
  // A copy that holds the cameras: a camera's pass may add or remove cameras.
  const std::vector<Camera*>& cameras = getCameras();
  renderingCameras_.assign(cameras.begin(), cameras.end());
  for (const RefPtr<Camera>& camera : renderingCameras_) {
    if (!camera->isVisible() || camera->scene_ != this) continue;
    shared.matrixStack(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION).push();
    shared.matrixStack(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION).load(camera->getViewProjectionMatrix());
    camera->applyWithoutClear();
    visit(renderer, Mat4::IDENTITY, 0);
    // A camera that drew nothing (its flag is on no node) costs no clear and no render.
    if (renderer->hasQueuedCommands()) {
      gl::clearDepth();
      renderer->render();
    }
    shared.matrixStack(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION).pop();
  }
  Camera::clearVisitingCamera();
  renderingCameras_.clear();
}

}  // namespace engine
