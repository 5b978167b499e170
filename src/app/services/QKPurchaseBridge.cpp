#include "app/services/QKPurchaseBridge.h"

QKPurchaseBridge* QKPurchaseBridge::getInstance() {
  static QKPurchaseBridge* instance = new QKPurchaseBridge();
  return instance;
}

void QKPurchaseBridge::setListener(engine::Ref* target, Listener callback) {
  target_ = target;
  listener_ = std::move(callback);
}

void QKPurchaseBridge::purchase(const std::string& productId, std::function<void()> completion) {
  completion_ = std::move(completion);
  if (target_ != nullptr && listener_) {
    Listener listener = listener_;
    listener(productId);
  }
  // Run from a copy: a completion that buys again replaces the kept one.
  if (std::function<void()> run = completion_) run();
}
