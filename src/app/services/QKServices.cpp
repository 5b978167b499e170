/*
 * Passes window requests on to the director's GL view, logs screen changes, and answers messages
 * through their callback before showMessage returns.
 */
#include "app/services/QKServices.h"

#include "base/QKDebugLog.h"
#include "engine/director/Director.h"
#include "engine/platform/GLView.h"

QKServices* QKServices::getInstance() {
  static QKServices* instance = new QKServices();
  return instance;
}

void QKServices::exitGame() {
  debugLog("Exit");
  printStdout("Doing exit...");
  // Without a view there is nothing to close, and the call ends after its two lines of output.
  if (engine::GLView* view = engine::Director::getInstance()->getOpenGLView()) view->requestClose();
}

void QKServices::requestWindowMode(bool fullscreen) {
  if (engine::GLView* view = engine::Director::getInstance()->getOpenGLView()) view->requestWindowMode(fullscreen);
}

void QKServices::onScreenEnter(const std::string& name) { debugLog("[QKServices] Screen On Enter: %s", name.c_str()); }

void QKServices::onScreenExit(const std::string& name) { debugLog("[QKServices] Screen On Exit: %s", name.c_str()); }

void QKServices::showMessage(const std::string& /*text*/, std::function<void(int answer)> callback) {
  messageCallback_ = std::move(callback);
  // Calling an empty std::function throws, so a message without a callback goes unanswered.
  if (messageCallback_) messageCallback_(1);
}
