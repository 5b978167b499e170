// A portal of a 2D world: a character that enters it is copied to every other portal of its
// group within its search radius (the game field re-creates the character there with its
// velocity). A portal can be exit-only, single-use, and can remove the character that entered.
// It sends one transfer per entry: after a portal has received the character, it waits until the
// character leaves it or is removed; while no portal was in range, it tries again every update.
#pragma once

#include <memory>
#include <vector>

#include "world2d/QKPObjectAssetGatekeeper.h"

class QKModelObjectTeleport;

class QKPObjectAssetTeleport : public QKPObjectAssetSensor {
 public:
  static QKPObjectAssetTeleport* create(const std::shared_ptr<QKModelObjectTeleport>& model);
  ~QKPObjectAssetTeleport() override;

  // Re-sends while a character is inside and no portal has received it; no components, no
  // visibility test.
  void update(float dt) override;
  // State 1 sends the character to the portals of the group in range; state 7 forgets it.
  void setState(int state) override;
  // Takes a living character that is not a spawned copy, unless exit-only, inactive or busy.
  void onBeginContact(QKPObject* other, b2Contact* contact, int realContact) override;
  // The entering character leaving the portal ends its entry.
  void onContactHook(QKPObject* other, b2Contact* contact) override;

  float groupId() const;
  QKPObjectAsset* enteringObject() const { return enteringObject_; }
  // Whether a portal has received the entering character.
  bool hasSent() const { return sent_; }

 protected:
  explicit QKPObjectAssetTeleport(const std::shared_ptr<QKModelObjectTeleport>& model);

 private:
  // The entering object's destroyed listener: the portal waits again.
  void enteringDestroyed();
  void forgetEntering();

  std::shared_ptr<QKModelObjectTeleport> teleportModel_;
  QKPObjectAsset* enteringObject_ = nullptr;
  bool sent_ = false;
  std::vector<QKPObjectAssetTeleport*> group_;  // reused by each sending
};
