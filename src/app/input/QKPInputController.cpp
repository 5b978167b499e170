#include "app/input/QKPInputController.h"

#include "app/util/QKObjectModelHolder.h"
#include "base/QKDebugLog.h"
#include "engine/base/RefPtr.h"
#include "engine/director/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "model/QKModel.h"

namespace {

// Main thread only.
QKPInputController* gCurrent = nullptr;
engine::RefPtr<engine::EventListenerKeyboard> gKeyboardListener;
QKPInputController::Navigator gNavigator = nullptr;

constexpr int kBackspace = 7;

void removeKeyboardListener() {
  if (!gKeyboardListener) return;
  if (engine::servicesIfAny().hasDirector) {
    engine::Director::getInstance()->getEventDispatcher()->removeEventListener(gKeyboardListener.get());
  }
  gKeyboardListener.reset();
}

}  // namespace

void QKPInputController::installNavigator(Navigator navigator) { gNavigator = navigator; }

QKPInputController* QKPInputController::currentInstance() { return gCurrent; }

QKPInputController* QKPInputController::getInstance() {
  if (gCurrent != nullptr) return gCurrent;
  new QKPInputController();  // owned through gCurrent until destroyInstance
  removeKeyboardListener();
  gKeyboardListener.reset(engine::EventListenerKeyboard::create());
  // The listener always reaches the controller that is current when a key arrives.
  gKeyboardListener->onKeyPressed = [](engine::KeyCode code, engine::Event*) {
    if (gCurrent == nullptr) return;
    if (static_cast<int>(code) == kBackspace) {
      gCurrent->keyBack();
    } else {
      gCurrent->keyDown(static_cast<int>(code));
    }
  };
  gKeyboardListener->onKeyReleased = [](engine::KeyCode code, engine::Event*) {
    if (gCurrent != nullptr) gCurrent->keyUp(static_cast<int>(code));
  };
  engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(gKeyboardListener.get(), 1);
  return gCurrent;
}

void QKPInputController::destroyInstance() {
  QKPInputController* current = gCurrent;
  gCurrent = nullptr;
  if (current != nullptr) current->release();
  removeKeyboardListener();
}

QKPInputController::QKPInputController() { gCurrent = this; }

QKPInputController::~QKPInputController() {
  debugLog("QKPInputController - deallocated");
  if (gCurrent == this) gCurrent = nullptr;
}

void QKPInputController::keyBack() { debugLog("key Back CLCIKED"); }

void QKPInputController::keyDown(int /*keyCode*/) { debugLog("[QKPInputController] key Down clicked"); }

void QKPInputController::keyUp(int keyCode) {
  debugLog("[QKPInputController] key UP clicked");
  if (!inputEnabled_) return;
  switch (keyCode) {
    case 4:
    case 97:
      keyBack();
      break;
    case 19:
      keyPressed(12);
      break;
    case 20:
      keyPressed(13);
      break;
    case 21:
      keyPressed(14);
      break;
    case 22:
      keyPressed(15);
      break;
    case 23:
    case 96:
    case 99:
    case 100:
      keyPressed(11);
      break;
    default:
      break;
  }
}

void QKPInputController::keyPressed(int action) {
  debugLog("[QKPInputController] - keyPressed: %d", action);
  if (inputEnabled_ && gNavigator != nullptr) gNavigator(action);
}

void QKPInputController::pressAction(int action, engine::Ref* source) {
  if (!inputEnabled_) return;
  runBindings(action, source);
}

void QKPInputController::releaseAction(int action, engine::Ref* source) {
  if (!inputEnabled_) return;
  runBindings(action, source);
}

void QKPInputController::bindAction(int action, const void* target, ActionCallback callback, std::uint32_t filter) {
  bindings_[action].push_back({target, std::move(callback), filter});
}

void QKPInputController::unbindTarget(const void* target) {
  for (auto& [action, list] : bindings_) {
    for (auto binding = list.begin(); binding != list.end(); ++binding) {
      if (binding->target == target) {
        list.erase(binding);
        break;
      }
    }
  }
}

void QKPInputController::runBindings(int action, engine::Ref* source) {
  auto found = bindings_.find(action);
  if (found == bindings_.end()) return;
  // A copy: a callback may bind or unbind.
  const std::vector<Binding> bindings = found->second;
  // Held: a callback may destroy the controller.
  engine::RefPtr<QKPInputController> keep(this);
  for (const Binding& binding : bindings) {
    if (binding.target == nullptr || !binding.callback) continue;
    if (binding.filter != 0 && source != nullptr) {
      std::shared_ptr<QKModel> model = QKObjectModelHolder::modelOf(source);
      if (!model || model->id() != binding.filter) continue;
    }
    binding.callback(source);
  }
}
