#include "engine/director/Director.h"

#include <algorithm>
#include <vector>

#include "engine/2d/ActionManager.h"
#include "engine/2d/BMFontCache.h"
#include "engine/2d/Camera.h"
#include "engine/2d/Scene.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/core/Scheduler.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/GLView.h"
#include "engine/platform/QuitSignals.h"
#include "engine/renderer/FramebufferReader.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TextureCache.h"

namespace engine {
namespace {

Director* gDirector = nullptr;

// Nodes made before the program touched the director find one made for them.
[[maybe_unused]] const bool kFactoryInstalled = (installDirectorFactory([] { Director::getInstance(); }), true);

}  // namespace

Director* Director::getInstance() {
  if (gDirector == nullptr) {
    gDirector = new Director();
  }
  return gDirector;
}

void Director::destroyInstance() {
  delete gDirector;
  gDirector = nullptr;
}

Director::Director()
    : services_(claimServicesForDirector()),
      scheduler_(new Scheduler()),
      actionManager_(new ActionManager()),
      eventDispatcher_(new EventDispatcher()),
      renderer_(new Renderer()),
      textureCache_(new TextureCache()) {
  // Actions step before every game update, as the game's updates read their results.
  scheduler_->scheduleUpdate(actionManager_, Scheduler::PRIORITY_SYSTEM, false);
  services_.scheduler = scheduler_;
  services_.actionManager = actionManager_;
  services_.eventDispatcher = eventDispatcher_;
  services_.renderer = renderer_;
  services_.textureCache = textureCache_;
  services_.totalTime = 0.0f;
  for (MatrixStack& matrixStack : services_.stacks) matrixStack.reset();
}

Director::~Director() {
  runShutdownHooks();
  if (runningScene_ != nullptr) {
    runningScene_->onExit();
    runningScene_->cleanup();
    runningScene_->release();
  }
  if (nextScene_ != nullptr) {
    nextScene_->release();
  }
  // Objects the scene dropped may wait in the pool and still reach the scheduler.
  PoolManager::getInstance()->getCurrentPool()->clear();
  scheduler_->unscheduleAll();
  // Listeners may hold the last references to game objects: they go while the engine is whole.
  if (view_ != nullptr && view_->getInputHandler() == eventDispatcher_) view_->setInputHandler(nullptr);
  eventDispatcher_->removeAllEventListeners();
  eventDispatcher_->release();

  // The caches hold GL objects: they go while the view's context is still there.
  SpriteFrameCache::destroyInstance();
  BMFontCache::destroyInstance();
  GLProgramState::purgeSharedStates();
  RenderState::StateBlock::resetDefaultState();
  textureCache_->release();
  GLProgramCache::destroyInstance();
  delete renderer_;
  actionManager_->release();
  scheduler_->release();
  if (view_ != nullptr) {
    view_->release();
  }
  PoolManager::getInstance()->getCurrentPool()->clear();
  services_ = Services();
}

void Director::setOpenGLView(GLView* view) {
  if (view == view_) return;
  if (view != nullptr) view->retain();
  if (view_ != nullptr) {
    if (view_->getInputHandler() == eventDispatcher_) view_->setInputHandler(nullptr);
    view_->release();
  }
  view_ = view;
  services_.view = view_;
  if (view_ != nullptr) view_->setInputHandler(eventDispatcher_);
  if (view_ != nullptr && view_->isOpenGLReady()) {
    renderer_->initGLObjects();
    GLProgramCache::getInstance()->compilePendingPrograms();
  }
  if (view_ != nullptr) {
    Camera::setDefaultViewport(view_->getViewPortRect());
  }
}

Size Director::getVisibleSize() const { return view_ != nullptr ? view_->getVisibleSize() : Size::ZERO; }

Vec2 Director::getVisibleOrigin() const { return view_ != nullptr ? view_->getVisibleOrigin() : Vec2::ZERO; }

Vec2 Director::convertToUI(const Vec2& glPoint) const { return {glPoint.x, getWinSize().height - glPoint.y}; }

void Director::startAnimation() {
  animationStopped_ = false;
  nextDeltaTimeZero_ = true;
}

void Director::runWithScene(Scene* scene) { replaceScene(scene); }

void Director::replaceScene(Scene* scene) {
  if (scene == nullptr || scene == nextScene_) return;
  scene->retain();
  if (nextScene_ != nullptr) nextScene_->release();
  nextScene_ = scene;
}

void Director::setNextScene() {
  // Taken first: the old scene's exit may ask for yet another scene, for the next frame.
  Scene* next = nextScene_;
  nextScene_ = nullptr;
  if (runningScene_ != nullptr) {
    runningScene_->onExit();
    runningScene_->cleanup();
    runningScene_->release();
  }
  runningScene_ = next;
  services_.runningScene = runningScene_;
  runningScene_->onEnter();
}

void Director::setClearColor(const Color4F& color) { renderer_->setClearColor(color); }

void Director::mainLoop() {
  auto now = std::chrono::steady_clock::now();
  float dt = 0.0f;
  if (nextDeltaTimeZero_) {
    nextDeltaTimeZero_ = false;
  } else {
    dt = std::chrono::duration<float>(now - lastFrameTime_).count();
    if (dt < 0.0f) dt = 0.0f;
  }
  lastFrameTime_ = now;
  runFrame(dt);
}

void Director::runFrame(float dt) {
  deltaTime_ = dt;
  if (view_ != nullptr) {
    view_->pollEvents();
  }
  if (!animationStopped_) {
    services_.totalTime += dt;
    scheduler_->update(dt);
    runFrameHooks();
    if (nextScene_ != nullptr) {
      setNextScene();
    }
    // A frame in which a quit came is not drawn: the loop ends after it (drawing a full scene
    // takes longer than the rest of the frame).
    if (!quitRequested()) drawScene();
  }
  PoolManager::getInstance()->getCurrentPool()->clear();
}

void Director::drawScene() {
  // Keep the viewport of the cameras in step with a view whose frame size changed.
  if (view_ != nullptr) {
    Camera::setDefaultViewport(view_->getViewPortRect());
  }
  const Size frameSize = view_ != nullptr ? view_->getFrameSize() : Size::ZERO;
  renderer_->beginFrame(frameSize);
  resetMatrixStacks();
  if (runningScene_ != nullptr) {
    runningScene_->render(renderer_);
  }
  if (captureCallback_) {
    auto callback = std::move(captureCallback_);
    captureCallback_ = nullptr;
    Image* image = readFramebufferPixels(0, 0, static_cast<int>(frameSize.width), static_cast<int>(frameSize.height));
    callback(image);
    if (image != nullptr) image->release();
  }
  if (view_ != nullptr) {
    view_->swapBuffers();
  }
  ++totalFrames_;
}

void Director::resetMatrixStacks() {
  for (MatrixStack& matrixStack : services_.stacks) {
    matrixStack.reset();
  }
}

void Director::end() {
  if (view_ != nullptr) {
    view_->end();
  }
}

}  // namespace engine
