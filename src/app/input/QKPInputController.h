// The hub between the sources of game input and what they steer. Input travels as a small
// number, the action: 11 and 12 an interface action button pressed and released, 12 to 15 also
// the keyboard's highlight moves (up, down, left, right) and 11 its press of the highlighted
// button. This part holds the keyboard's menu navigation, the input switch and the bindings of
// actions; the 2D world adds its characters, linker motors and listeners.
//
// One controller is current at a time. getInstance makes one (with the keyboard listener) when
// there is none; the game field makes its own, which becomes current, and destroys it when it
// goes. Whoever drives the controller later asks getInstance again rather than keeping a
// pointer. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "engine/base/Ref.h"

class QKPInputController : public engine::Ref {
 public:
  // Where the keyboard's navigation actions go: the screens install the running screen's
  // highlight (11 press, 12 to 15 move); without one they go nowhere.
  using Navigator = void (*)(int action);
  static void installNavigator(Navigator navigator);

  // The current controller; makes one, and the keyboard listener (fixed priority 1), when
  // there is none.
  static QKPInputController* getInstance();
  // The current controller or null, making nothing.
  static QKPInputController* currentInstance();
  // Deletes the current controller and removes the keyboard listener.
  static void destroyInstance();
  // A new controller that becomes the current one (the game field's); a keyboard listener made
  // before reaches it. The caller owns the reference.
  QKPInputController();

  // Key events of the engine's key codes. Releases of 4 and 97 go back, of 19 to 22 move the
  // highlight, of 23, 96, 99 and 100 press it; presses only log.
  void keyBack();
  void keyDown(int keyCode);
  void keyUp(int keyCode);
  void keyPressed(int action);

  // While disabled, key releases and action presses change nothing.
  void setInputEnabled(bool enabled) { inputEnabled_ = enabled; }
  bool isInputEnabled() const { return inputEnabled_; }

  // A press or release of an action by a source (a button, or null). Runs the action's
  // bindings: those with filter 0, or with a source whose model has the filter's runtime id.
  void pressAction(int action, engine::Ref* source);
  void releaseAction(int action, engine::Ref* source);
  // Calls back the target (identifying the binding) with the source on the action.
  using ActionCallback = std::function<void(engine::Ref* source)>;
  void bindAction(int action, const void* target, ActionCallback callback, std::uint32_t filter);
  // Removes the first binding of the target from every action.
  void unbindTarget(const void* target);

 protected:
  ~QKPInputController() override;

 private:
  struct Binding {
    const void* target;
    ActionCallback callback;
    std::uint32_t filter;
  };
  void runBindings(int action, engine::Ref* source);

  bool inputEnabled_ = true;
  std::map<int, std::vector<Binding>> bindings_;
};
