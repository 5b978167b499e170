// Receives key presses and releases through a keyboard listener of its own. Keys are never
// consumed, so every key handler (and the input controller) sees every key.
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/platform/KeyCode.h"

class QKPObjectKeyHandler {
 public:
  virtual ~QKPObjectKeyHandler();
  virtual void keyPressed(engine::KeyCode keyCode, engine::Event* event) = 0;
  virtual void keyReleased(engine::KeyCode keyCode, engine::Event* event) = 0;

  // Registers the listener with the director's dispatcher at fixed priority 1; without a
  // director (no window to send keys) nothing is registered.
  void enableKeyboard();
  void disableKeyboard();
  bool hasKeyboardListener() const { return static_cast<bool>(keyboardListener_); }

 private:
  engine::RefPtr<engine::EventListenerKeyboard> keyboardListener_;
};
