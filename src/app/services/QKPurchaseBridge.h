// The in-app purchase bridge. The desktop has no store: every purchase succeeds at once, the
// listener hears of it and the completion runs before purchase returns. Main thread only.
#pragma once

#include <functional>
#include <string>

namespace engine {
class Ref;
}  // namespace engine

class QKPurchaseBridge {
 public:
  using Listener = std::function<void(const std::string& productId)>;

  static QKPurchaseBridge* getInstance();
  QKPurchaseBridge(const QKPurchaseBridge&) = delete;
  QKPurchaseBridge& operator=(const QKPurchaseBridge&) = delete;

  // Replaces the listener; it is called while both a target (not retained) and a callback are
  // set.
  void setListener(engine::Ref* target, Listener callback);
  // Nothing to restore on the desktop.
  void restorePurchases() {}
  // The completion replaces the kept one; the listener hears of the product, then the
  // completion runs.
  void purchase(const std::string& productId, std::function<void()> completion);

 private:
  QKPurchaseBridge() = default;

  engine::Ref* target_ = nullptr;
  Listener listener_;
  std::function<void()> completion_;
};
