#include "engine/core/Services.h"

#include <algorithm>
#include <vector>

#include "engine/platform/GLView.h"

namespace engine {
namespace {

Services gServices;
DirectorFactory gDirectorFactory = nullptr;

// Function-local: services may add hooks from static initialisers.
std::vector<EngineHook>& frameHooks() {
  static std::vector<EngineHook> hooks;
  return hooks;
}
std::vector<EngineHook>& shutdownHooks() {
  static std::vector<EngineHook> hooks;
  return hooks;
}

void addHookOnce(std::vector<EngineHook>& hooks, EngineHook hook) {
  if (hook != nullptr && std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

}  // namespace

Services& services() {
  // While the director is being made, its own members read what is published so far.
  if (!gServices.hasDirector && gDirectorFactory != nullptr) gDirectorFactory();
  return gServices;
}

Services& servicesIfAny() { return gServices; }

Services& claimServicesForDirector() {
  gServices.hasDirector = true;
  return gServices;
}

void installDirectorFactory(DirectorFactory factory) { gDirectorFactory = factory; }

Size Services::winSize() const { return view != nullptr ? view->getDesignResolutionSize() : Size::ZERO; }

Vec2 Services::convertToGL(const Vec2& pointInView) const { return {pointInView.x, winSize().height - pointInView.y}; }

void addFrameHook(EngineHook hook) { addHookOnce(frameHooks(), hook); }

void addShutdownHook(EngineHook hook) { addHookOnce(shutdownHooks(), hook); }

void runFrameHooks() {
  // By index: a hook may add hooks.
  for (std::size_t i = 0; i < frameHooks().size(); ++i) frameHooks()[i]();
}

void runShutdownHooks() {
  // A copy: a hook may add hooks.
  for (EngineHook hook : std::vector<EngineHook>(shutdownHooks())) hook();
}

}  // namespace engine
