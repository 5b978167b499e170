/*
 * Supplies the default behaviour of the screens' seams and keeps the two process-wide pointers
 * through which upper layers replace the 3D and animation services. Each current() chooses between
 * the installed object and a constant plain one, so callers always get a usable reference. What
 * the factory methods return still needs a null check: the defaults give null for suns, assets, 3D
 * scenes and animations.
 */
#include "screens/QKScreenSeams.h"

#include "engine/2d/Camera.h"
#include "engine/2d/Scene.h"

namespace {

// Main thread only.
const QKScreen3DServices* gServices = nullptr;
// An instance of the base class itself, so the virtual defaults below are what runs while
// gServices is null.
const QKScreen3DServices gPlainServices;
const QKScreenAnimations* gAnimations = nullptr;
const QKScreenAnimations gPlainAnimations;

}  // namespace

engine::Scene* QKScreen3DServices::createHostScene() const { return engine::Scene::create(); }

engine::Node* QKScreen3DServices::createCameraEntity(const std::shared_ptr<QKModelCamera>& /*model*/) const {
  // The camera sits at the holder's origin; the screen gives it its projection.
  engine::Node* holder = engine::Node::create();
  // Must be a direct child of the holder: cameraOf searches one level deep and would not find it
  // further down.
  holder->addChild(engine::Camera::createOrthographic(1.0f, 1.0f, -1.0f, 1.0f));
  return holder;
}

// Returns the first camera among the direct children, or null for a null entity or one that holds
// none.
engine::Camera* QKScreen3DServices::cameraOf(engine::Node* cameraEntity) const {
  if (cameraEntity == nullptr) return nullptr;
  for (engine::Node* child : cameraEntity->getChildren()) {
    if (auto* camera = dynamic_cast<engine::Camera*>(child)) return camera;
  }
  return nullptr;
}

engine::Node* QKScreen3DServices::createSunEntity(const std::shared_ptr<QKModelLightSun>& /*model*/,
                                                  unsigned /*lightMask*/) const {
  return nullptr;
}

engine::Node* QKScreen3DServices::createAssetEntity(const std::shared_ptr<QKModelObjectEntityProxy>& /*proxy*/) const {
  return nullptr;
}

void QKScreen3DServices::startEntity(engine::Node* /*entity*/) const {}

void QKScreen3DServices::applyModelTransform(engine::Node* /*entity*/, int /*phase*/) const {}

bool QKScreen3DServices::isMarkedRemoved(engine::Node* /*entity*/) const { return false; }

QKScene3DScreen* QKScreen3DServices::createScene3D(const std::shared_ptr<QKModelScene>& /*model*/) const {
  return nullptr;
}

std::shared_ptr<QKModelScene> QKScene3DScreen::sceneModel() const { return {}; }

bool QKScene3DScreen::isGameOver() const { return false; }

void QKScene3DScreen::setPaused(bool /*paused*/) {}

bool QKScene3DScreen::isPaused() const { return false; }

void QKScene3DScreen::requestRestart() {}

void QKScene3DScreen::showUiScreen(QKPScreenUi* /*screen*/) {}

void QKLoadingFinisher::finishLoading() {}

// The pointer is read on each call, so an install shows from the next call on; a reference kept
// from before still names the earlier services.
const QKScreen3DServices& QKScreen3DServices::current() { return gServices != nullptr ? *gServices : gPlainServices; }

// Stores the bare pointer, so the services must outlive their installation.
void QKScreen3DServices::install(const QKScreen3DServices* services) { gServices = services; }

engine::Node* QKScreenAnimations::create(const std::shared_ptr<QKModelAnimation>& /*animation*/) const {
  return nullptr;
}

void QKScreenAnimations::setOpacity(engine::Node* /*node*/, float /*opacity*/) const {}

engine::Rect QKScreenAnimations::bounds(engine::Node* /*node*/) const { return engine::Rect(); }

const QKScreenAnimations& QKScreenAnimations::current() {
  return gAnimations != nullptr ? *gAnimations : gPlainAnimations;
}

void QKScreenAnimations::install(const QKScreenAnimations* animations) { gAnimations = animations; }
