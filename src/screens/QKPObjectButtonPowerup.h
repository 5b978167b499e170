// The button of a power-up button model: it fires one power-up in the running game field
// through its screen's power-up handler, shows how many of that power-up the player owns and a
// countdown while the save data refills them, greys itself out with an empty inventory, and can
// stay hidden until the player has run far enough. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "screens/QKPObjectButton.h"

namespace engine {
class LabelBMFont;
}  // namespace engine

class QKModelAssetPowerup;
class QKModelObjectButtonPowerup;
struct QKScoreRecord;

class QKPObjectButtonPowerup : public QKPObjectButton {
 public:
  static QKPObjectButtonPowerup* create(engine::Node* normal, engine::Node* selected, engine::Node* disabled) {
    return createKind<QKPObjectButtonPowerup>(normal, selected, disabled);
  }

  // Binds the power-up of "Powerup Selection" and makes the count and refill labels.
  void setModel(const std::shared_ptr<QKModelObjectButton>& model) override;
  void update(float dt) override;
  // With "Force Action on Press" the action already ran on press.
  void activate() override;
  void selected() override;

  // Starts the save data's refill timer of the power-up when the model refills.
  void startRefillIfNeeded();
  const std::shared_ptr<QKModelAssetPowerup>& powerupAsset() const { return powerupAsset_; }
  std::shared_ptr<QKModelObjectButtonPowerup> powerupModel() const;
  engine::LabelBMFont* countLabel() const { return countLabel_; }
  engine::LabelBMFont* refillLabel() const { return refillLabel_; }

  // Seconds as "hh:mm:ss".
  static std::string countdownText(int seconds);

 protected:
  friend class QKPObjectButton;
  QKPObjectButtonPowerup() = default;

 private:
  engine::LabelBMFont* addLabel(float lift);

  std::shared_ptr<QKModelAssetPowerup> powerupAsset_;
  engine::LabelBMFont* countLabel_ = nullptr;   // a child
  engine::LabelBMFont* refillLabel_ = nullptr;  // a child
};

// Delivers a power-up that was bought to be used at once: into the game field under the running
// scene when there is one; otherwise a coin power-up pays its rewards into the global record and
// any other one goes to the inventory (`quantity` of it), so that nothing paid for is lost.
void useBoughtPowerup(const std::shared_ptr<QKModelAssetPowerup>& powerup, float quantity);
