// The director's shared objects, for the engine modules below the director. The scene graph,
// the renderer, input and sound reach the running director's scheduler, renderer, matrix
// stacks and view here, so that only the director module knows the director class.
//
// The director publishes its objects when it is made and withdraws them when it goes. The
// first read of services() while no director exists makes one through the factory that the
// director module installs, so a node made before the program touched the director still
// finds a scheduler, as it always did.
#pragma once

#include <cstddef>

#include "engine/core/MatrixStack.h"
#include "engine/math/Size.h"
#include "engine/math/Vec2.h"

namespace engine {

class ActionManager;
class EventDispatcher;
class GLView;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;

enum class MATRIX_STACK_TYPE {
  MATRIX_STACK_MODELVIEW,
  MATRIX_STACK_PROJECTION,
  MATRIX_STACK_TEXTURE,
};

struct Services {
  // True from the start of the director's construction to the end of its destruction.
  bool hasDirector = false;
  // Owned by the director; null while none exists.
  Scheduler* scheduler = nullptr;
  ActionManager* actionManager = nullptr;
  EventDispatcher* eventDispatcher = nullptr;
  Renderer* renderer = nullptr;
  TextureCache* textureCache = nullptr;
  // The director's view (retained by the director), or null.
  GLView* view = nullptr;
  // The scene the director runs, or null.
  Scene* runningScene = nullptr;
  // Seconds of frame time since start: the built-in shader time.
  float totalTime = 0.0f;

  // During drawing the projection top is the visiting camera's view-projection and the
  // model-view top the visiting node's world transform.
  MatrixStack& matrixStack(MATRIX_STACK_TYPE type) { return stacks[static_cast<std::size_t>(type)]; }
  MatrixStack stacks[3];

  // The window size in design points (the view's design resolution), zero without a view.
  Size winSize() const;
  // From view coordinates (y down from the top of the window area) to GL coordinates (y up
  // from its bottom), both in design points.
  Vec2 convertToGL(const Vec2& pointInView) const;
};

// The running director's objects; makes the director first when none exists and a factory
// is installed.
Services& services();
// The same without making a director (tear-down paths).
Services& servicesIfAny();
// For the director's constructor: marks the services as the director's and returns them.
Services& claimServicesForDirector();

// The director module installs how a director is made on first use.
using DirectorFactory = void (*)();
void installDirectorFactory(DirectorFactory factory);

// Services beside the scene graph (sound) hook into whichever director runs: a frame hook
// is called once per frame on the main thread, after the scheduler, while the animation
// runs; a shutdown hook once when the director is destroyed (the program's exit), before the
// view and its window go. Process-wide and kept across directors; adding a hook again
// changes nothing.
using EngineHook = void (*)();
void addFrameHook(EngineHook hook);
void addShutdownHook(EngineHook hook);
// Calls the hooks in the order they were added (the director does, at those moments).
void runFrameHooks();
void runShutdownHooks();

}  // namespace engine
