/*
 * Keeps at most one keyboard listener registered for the handler and forwards its events to the
 * subclass's keyPressed and keyReleased.
 */
#include "app/input/QKPObjectKeyHandler.h"

#include "engine/director/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"

QKPObjectKeyHandler::~QKPObjectKeyHandler() { disableKeyboard(); }

void QKPObjectKeyHandler::enableKeyboard() {
  // Both callbacks capture this, so an earlier listener must leave the dispatcher before its
  // pointer is replaced.
  disableKeyboard();
  if (!engine::servicesIfAny().hasDirector) return;
  keyboardListener_.reset(engine::EventListenerKeyboard::create());
  keyboardListener_->onKeyPressed = [this](engine::KeyCode key, engine::Event* event) { keyPressed(key, event); };
  keyboardListener_->onKeyReleased = [this](engine::KeyCode key, engine::Event* event) { keyReleased(key, event); };
  engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(keyboardListener_.get(), 1);
}

void QKPObjectKeyHandler::disableKeyboard() {
  if (!keyboardListener_) return;
  // With the director already gone, as may happen at teardown, only the reference is dropped.
  if (engine::servicesIfAny().hasDirector)
    engine::Director::getInstance()->getEventDispatcher()->removeEventListener(keyboardListener_.get());
  keyboardListener_.reset();
}
