// What the screens need of the layers above them: the 3D scene (its host scene, its camera,
// sun and asset entities, and the 3D scene screen), the 2D world's game field and the script
// host. Those layers install themselves here; the screens include none of them.
#pragma once

#include <memory>

#include "engine/2d/Layer.h"
#include "engine/math/Rect.h"

namespace engine {
class Camera;
class Node;
class Scene;
}  // namespace engine

class QKModelAnimation;
class QKModelCamera;
class QKModelLightSun;
class QKModelObjectEntityProxy;
class QKModelScene;
class QKPScreenUi;

// The screen of a running 3D world, as the navigation controllers and the interface screens
// use it. The 3D scene layer derives its screen from this.
class QKScene3DScreen : public engine::Layer {
 public:
  // What a world that has not been built answers: no model, no game over, never paused.
  virtual std::shared_ptr<QKModelScene> sceneModel() const;
  // True once the world has reached game over.
  virtual bool isGameOver() const;
  // Pausing or resuming also pauses or resumes the world's sounds.
  virtual void setPaused(bool paused);
  virtual bool isPaused() const;
  // The next update replaces the screen with a fresh one of the same scene model.
  virtual void requestRestart();
  // Lays the interface screen (with its camera) over the world in place of the one shown before.
  virtual void showUiScreen(QKPScreenUi* screen);
  // Builds the world; runs once the screen has joined its host scene.
  bool init() override { return engine::Layer::init(); }
  // Runs the removal hooks of what the world holds, each once, ahead of its teardown (the quit).
  virtual void runRemoveHooks() {}
};

// The 3D scene's classes as the screens make them. Without an installed one, a plain engine
// scene hosts the screens, a plain node carries the interface camera, and neither suns, nor
// entities, nor 3D scenes are made.
class QKScreen3DServices {
 public:
  virtual ~QKScreen3DServices() = default;
  // A new autoreleased host scene sized to the window.
  virtual engine::Scene* createHostScene() const;
  // A new autoreleased camera entity of the model, and the engine camera it holds.
  virtual engine::Node* createCameraEntity(const std::shared_ptr<QKModelCamera>& model) const;
  virtual engine::Camera* cameraOf(engine::Node* cameraEntity) const;
  // A new autoreleased sun entity of the model with the light mask; null when there is none.
  virtual engine::Node* createSunEntity(const std::shared_ptr<QKModelLightSun>& model, unsigned lightMask) const;
  // A new autoreleased entity showing the proxy's asset; null when none can be made.
  virtual engine::Node* createAssetEntity(const std::shared_ptr<QKModelObjectEntityProxy>& proxy) const;
  // Initialises and starts an asset entity's components.
  virtual void startEntity(engine::Node* entity) const;
  // Places an asset entity by its model for a screen animation phase.
  virtual void applyModelTransform(engine::Node* entity, int phase) const;
  // True once the entity was marked for removal.
  virtual bool isMarkedRemoved(engine::Node* entity) const;
  // A new autoreleased 3D scene screen of the model; null when none can be made.
  virtual QKScene3DScreen* createScene3D(const std::shared_ptr<QKModelScene>& model) const;

  // The installed services, or the plain ones. Main thread only.
  static const QKScreen3DServices& current();
  // Not owned; null restores the plain services.
  static void install(const QKScreen3DServices* services);
};

// How the interface objects show an animation model (the character selector's icons and unlock
// buttons): the 2D world installs its animation object. Without an installed one nothing shows.
class QKScreenAnimations {
 public:
  virtual ~QKScreenAnimations() = default;
  // A new autoreleased node playing the animation, or null.
  virtual engine::Node* create(const std::shared_ptr<QKModelAnimation>& animation) const;
  // The opacity of every item of the node (0 to 1).
  virtual void setOpacity(engine::Node* node, float opacity) const;
  // The box of the node's items in its own space.
  virtual engine::Rect bounds(engine::Node* node) const;

  // The installed animations, or the plain ones. Main thread only.
  static const QKScreenAnimations& current();
  // Not owned; null restores the plain ones.
  static void install(const QKScreenAnimations* animations);
};

// A function value of a script, held by the script host; calling it runs the function with
// the script's global object as `this` and no arguments (its result and errors are the host's).
// Destroying it lets the host drop the function.
class QKScriptFunctionRef {
 public:
  virtual ~QKScriptFunctionRef() = default;
  virtual void call() = 0;
};

// The application object that finishes loading: the loading screen asks it every frame
// (through the engine's application object) until the loading thread has read every pack.
class QKLoadingFinisher {
 public:
  virtual ~QKLoadingFinisher() = default;
  // Does nothing until the loading thread is done; then completes the start-up once. Nothing
  // here: an application without a loading thread has nothing to finish.
  virtual void finishLoading();
};
