// The director: the running scene, the frame loop and the objects every node reaches.
#pragma once

#include <chrono>
#include <functional>

#include "engine/core/MatrixStack.h"
#include "engine/core/Services.h"
#include "engine/math/Color.h"
#include "engine/math/Mat4.h"
#include "engine/math/Size.h"
#include "engine/math/Vec2.h"

namespace engine {

class ActionManager;
class EventDispatcher;
class GLView;
class Image;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;

// One per process, made on first use on the main thread. A frame (mainLoop) runs, in
// this order: the view's input step (events reach their listeners), the scheduler
// (actions included), the per-frame hooks, the switch to a scene given to replaceScene,
// drawing through the running scene's cameras, the buffer swap, and the drain of the
// main thread's autorelease pool.
class Director {
 public:
  using Hook = EngineHook;
  static Director* getInstance();
  // Ends the running scene, empties the engine caches and deletes the director, the
  // view's GL objects included (tests; the application's exit). Nodes made before keep
  // stale pointers to the old scheduler: release them first.
  static void destroyInstance();

  Director(const Director&) = delete;
  Director& operator=(const Director&) = delete;

  // Services beside the scene graph (sound) hook into whichever director runs: a frame
  // hook is called once per frame on the main thread, after the scheduler, while the
  // animation runs; a shutdown hook once when the director is destroyed (the program's
  // exit), before the view and its window go. Process-wide and kept across directors;
  // adding a hook again changes nothing.
  static void addFrameHook(Hook hook) { engine::addFrameHook(hook); }
  static void addShutdownHook(Hook hook) { engine::addShutdownHook(hook); }

  // Retains the view and makes the event dispatcher its input handler. A view with a GL
  // context makes the engine draw; without a view, or with a headless one, frames run
  // and record their draw commands only.
  void setOpenGLView(GLView* view);
  GLView* getOpenGLView() const { return view_; }

  // Seconds between frames the application loop aims at.
  void setAnimationInterval(float interval) { animationInterval_ = interval; }
  float getAnimationInterval() const { return animationInterval_; }
  // While stopped, frames only poll input and drain the pool: no updates, no drawing.
  void stopAnimation() { animationStopped_ = true; }
  // Resumes; the next frame's dt is 0 so the pause is not counted as frame time.
  void startAnimation();
  bool isAnimationStopped() const { return animationStopped_; }

  // The first scene; it starts running at the next frame.
  void runWithScene(Scene* scene);
  // The scene switch happens at the next frame: the old scene gets onExit and clean-up
  // and is released, the new one gets onEnter. Of several calls in one frame the last wins.
  void replaceScene(Scene* scene);
  Scene* getRunningScene() const { return runningScene_; }

  // The window size in design points (set by the view's resolution policy).
  Size getWinSize() const { return services_.winSize(); }
  Size getWinSizeInPixels() const { return getWinSize(); }
  Size getVisibleSize() const;
  Vec2 getVisibleOrigin() const;
  // Between view coordinates (y down from the top of the window area) and GL
  // coordinates (y up from its bottom), both in design points.
  Vec2 convertToGL(const Vec2& pointInView) const { return services_.convertToGL(pointInView); }
  Vec2 convertToUI(const Vec2& glPoint) const;

  Scheduler* getScheduler() const { return scheduler_; }
  EventDispatcher* getEventDispatcher() const { return eventDispatcher_; }
  ActionManager* getActionManager() const { return actionManager_; }
  Renderer* getRenderer() const { return renderer_; }
  TextureCache* getTextureCache() const { return textureCache_; }

  // The matrix stacks. During drawing the projection top is the visiting camera's
  // view-projection and the model-view top the visiting node's world transform.
  void pushMatrix(MATRIX_STACK_TYPE type) { stack(type).push(); }
  void popMatrix(MATRIX_STACK_TYPE type) { stack(type).pop(); }
  void loadIdentityMatrix(MATRIX_STACK_TYPE type) { stack(type).loadIdentity(); }
  void loadMatrix(MATRIX_STACK_TYPE type, const Mat4& matrix) { stack(type).load(matrix); }
  void multiplyMatrix(MATRIX_STACK_TYPE type, const Mat4& matrix) { stack(type).multiply(matrix); }
  const Mat4& getMatrix(MATRIX_STACK_TYPE type) const { return services_.matrixStack(type).top(); }

  // The colour the frame is cleared to.
  void setClearColor(const Color4F& color);

  // One frame with the time measured since the previous one.
  void mainLoop();
  // One frame with a given dt (tests drive time this way).
  void runFrame(float dt);

  // The dt of the running (or last) frame, and the frames drawn so far.
  float getDeltaTime() const { return deltaTime_; }
  unsigned getTotalFrames() const { return totalFrames_; }
  // Seconds of frame time since start: the built-in shader time.
  float getTotalTime() const { return services_.totalTime; }

  // Ends the program: the view closes and the application loop returns.
  void end();

  // After the next frame is drawn, before it is shown, hands its pixels (the whole frame,
  // top row first) to `callback`, which may keep the image by retaining it. Without a GL
  // context the callback gets null.
  void captureScreen(std::function<void(Image*)> callback) { captureCallback_ = std::move(callback); }

 private:
  Director();
  ~Director();

  MatrixStack& stack(MATRIX_STACK_TYPE type) { return services_.matrixStack(type); }
  void setNextScene();
  void drawScene();
  void resetMatrixStacks();

  // The published objects: the scheduler, renderer, matrix stacks... that the modules
  // below the director read.
  Services& services_;
  GLView* view_ = nullptr;
  Scheduler* scheduler_;
  ActionManager* actionManager_;
  EventDispatcher* eventDispatcher_;
  Renderer* renderer_;
  TextureCache* textureCache_;

  Scene* runningScene_ = nullptr;
  Scene* nextScene_ = nullptr;

  float animationInterval_ = 1.0f / 60.0f;
  bool animationStopped_ = false;
  bool nextDeltaTimeZero_ = true;
  std::chrono::steady_clock::time_point lastFrameTime_;
  float deltaTime_ = 0.0f;
  unsigned totalFrames_ = 0;
  std::function<void(Image*)> captureCallback_;
};

}  // namespace engine
