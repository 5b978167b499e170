// The buttons that replace what a click does: the link and social-page buttons hand an address
// to the services, the revoke-consent button withdraws the advertising consent, the switch
// toggles an on/off state it reports to the input controller, and the lock button keeps a
// destination (a level section, or the one after the current) locked until it is bought with
// coins or a store purchase. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "screens/QKPObjectButton.h"

class QKModelObjectLockButton;

// Opens its "URL"; nothing else (no sound, no interval rule, no handlers).
class QKPObjectButtonUrl : public QKPObjectButton {
 public:
  static QKPObjectButtonUrl* create(engine::Node* normal, engine::Node* selected, engine::Node* disabled) {
    return createKind<QKPObjectButtonUrl>(normal, selected, disabled);
  }
  void activate() override;

 protected:
  friend class QKPObjectButton;
  QKPObjectButtonUrl() = default;
};

// Opens its social page from "Facebook URL" and "Facebook ID"; nothing else.
class QKPObjectButtonFacebook : public QKPObjectButton {
 public:
  static QKPObjectButtonFacebook* create(engine::Node* normal, engine::Node* selected, engine::Node* disabled) {
    return createKind<QKPObjectButtonFacebook>(normal, selected, disabled);
  }
  void activate() override;

 protected:
  friend class QKPObjectButton;
  QKPObjectButtonFacebook() = default;
};

// Asks the ad controller to withdraw the advertising consent; nothing else.
class QKPObjectButtonRevokeConsent : public QKPObjectButton {
 public:
  static QKPObjectButtonRevokeConsent* create(engine::Node* normal, engine::Node* selected, engine::Node* disabled) {
    return createKind<QKPObjectButtonRevokeConsent>(normal, selected, disabled);
  }
  void activate() override;

 protected:
  friend class QKPObjectButton;
  QKPObjectButtonRevokeConsent() = default;
};

// Each press toggles the state kept for its model in switchStates (a new model starts on) and
// dispatches action 12 when it turns off, 11 when it turns on. Its activation does nothing.
class QKPObjectButtonSwitch : public QKPObjectButton {
 public:
  static QKPObjectButtonSwitch* create(engine::Node* normal, engine::Node* selected, engine::Node* disabled) {
    return createKind<QKPObjectButtonSwitch>(normal, selected, disabled);
  }
  void setModel(const std::shared_ptr<QKModelObjectButton>& model) override;
  void selected() override;
  void unselected() override;
  void activate() override {}
  bool isOn() const { return on_; }

 protected:
  friend class QKPObjectButton;
  QKPObjectButtonSwitch() = default;

 private:
  // Takes the stored state of the model, when there is one.
  void readStoredState();

  bool on_ = true;
};

// Locked (its lock state, by the model's "Name", is true) it shows its locked images and a
// click buys it; unlocked it sets the 2D screen manager's level section from "Destination",
// locks itself again with "Auto Lock", and follows its connection. Every click saves.
class QKPObjectButtonLock : public QKPObjectButton {
 public:
  void setModel(const std::shared_ptr<QKModelObjectButton>& model) override;
  void update(float dt) override;
  void activate() override;

  // Binds the lock state of the model's name (entered locked when new), then the images.
  void refreshLockState();
  // The images of the state: "Image" and "Image Selected" unlocked, "Locked Image" and
  // "Locked Image Selected" locked.
  void refreshImages();
  // The purchase is done: unlocked; with "Auto Follow" the button goes on at once.
  void purchaseDidComplete(const std::string& productId);
  bool isLocked() const { return locked_; }

 protected:
  friend class QKPObjectButton;
  QKPObjectButtonLock();
  ~QKPObjectButtonLock() override;

 private:
  std::shared_ptr<QKModelObjectLockButton> lockModel() const;

  bool* lockState_ = nullptr;  // an entry of lockStates()
  bool locked_ = true;
};
