// Two invisible triggers of a 2D world that characters touch: the gatekeeper lets a number of
// touches pass and removes the character at the next one; the screen jump leaves the world for
// another screen of the interface flow, or restarts from the checkpoint.
#pragma once

#include <memory>

#include "world2d/QKPObjectAsset.h"

class QKModelObjectGatekeeper;
class QKModelObjectScreenJump;

// A trigger of a 2D world that takes part in contacts: its body is a gravity-free dynamic
// sensor (gatekeepers, screen jumps and portals).
class QKPObjectAssetSensor : public QKPObjectAsset {
 public:
  void createBody(b2World* world, bool allowSkip) override;

 protected:
  QKPObjectAssetSensor(std::shared_ptr<QKModelObjectAsset> model, int kind);
};

class QKPObjectAssetGatekeeper : public QKPObjectAssetSensor {
 public:
  static QKPObjectAssetGatekeeper* create(const std::shared_ptr<QKModelObjectGatekeeper>& model);

  // Counts the characters' touches; one past "Passed Amount" removes the character.
  void onBeginContact(QKPObject* other, b2Contact* contact, int realContact) override;

  int passCount() const { return passCount_; }

 protected:
  explicit QKPObjectAssetGatekeeper(const std::shared_ptr<QKModelObjectGatekeeper>& model);

 private:
  std::shared_ptr<QKModelObjectGatekeeper> gatekeeperModel_;
  int passCount_ = 0;
};

class QKPObjectAssetScreenJump : public QKPObjectAssetSensor {
 public:
  // "Function" of a jump that restores the checkpoint without restarting the world.
  static constexpr char kCheckpointJump[] = "kStartCheckpointJump";

  static QKPObjectAssetScreenJump* create(const std::shared_ptr<QKModelObjectScreenJump>& model);

  // State 1 jumps to the screen of the model's "Name" after the HUD closes, then waits again.
  void setState(int state) override;
  // A living character's touch fires the jump at the next update.
  void onBeginContact(QKPObject* other, b2Contact* contact, int realContact) override;

 protected:
  explicit QKPObjectAssetScreenJump(const std::shared_ptr<QKModelObjectScreenJump>& model);

 private:
  std::shared_ptr<QKModelObjectScreenJump> jumpModel_;
};
