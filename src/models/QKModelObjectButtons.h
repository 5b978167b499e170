// Buttons: the navigation button and the kinds that add little to it.
#pragma once

#include <string>

#include "model/QKModelKind.h"
#include "models/QKModelObjectImages.h"

// The navigation button; the base of every button.
class QKBaseModelObjectButton : public QKModelObjectImage {
 public:
  explicit QKBaseModelObjectButton(const std::string& name) : QKModelObjectImage(name) {}
  QKBaseModelObjectButton(const QKBaseModelObjectButton& source) : QKModelObjectImage(source) {}
};

class QKModelObjectButton : public QKModelKind<QKModelObjectButton, QKBaseModelObjectButton> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButton";
  static constexpr char kDefaultName[] = "Navigation Button";
  using QKModelKind::QKModelKind;
};

// A button that drives the game (jump, shoot...).
class QKModelObjectButtonControl : public QKModelKind<QKModelObjectButtonControl, QKModelObjectButton> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonControl";
  static constexpr char kDefaultName[] = "Control Button";
  using QKModelKind::QKModelKind;
  QKModelObjectButtonControl(const QKModelObjectButtonControl& source) : QKModelKind(source) {}
};

// Withdraws the player's advertising consent.
class QKModelObjectButtonRevokeConsent : public QKModelKind<QKModelObjectButtonRevokeConsent, QKModelObjectButton> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonRevokeConsent";
  static constexpr char kDefaultName[] = "Revoke Consent Button";
  using QKModelKind::QKModelKind;
  QKModelObjectButtonRevokeConsent(const QKModelObjectButtonRevokeConsent& source) : QKModelKind(source) {}
};

// A button that switches its action on and off.
class QKModelObjectButtonSwitch : public QKModelKind<QKModelObjectButtonSwitch, QKModelObjectButton> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonSwitch";
  static constexpr char kDefaultName[] = "Switch Button";
  using QKModelKind::QKModelKind;
  QKModelObjectButtonSwitch(const QKModelObjectButtonSwitch& source) : QKModelKind(source) {}
};

// Opens a web address.
class QKModelObjectButtonUrl : public QKModelKind<QKModelObjectButtonUrl, QKModelObjectButton> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonUrl";
  static constexpr char kDefaultName[] = "URL Button";
  using QKModelKind::QKModelKind;
  QKModelObjectButtonUrl(const QKModelObjectButtonUrl& source) : QKModelKind(source) {}
};

// Opens a Facebook page.
class QKModelObjectButtonFacebook : public QKModelKind<QKModelObjectButtonFacebook, QKModelObjectButtonUrl> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonFacebook";
  static constexpr char kDefaultName[] = "Facebook Button";
  using QKModelKind::QKModelKind;
  QKModelObjectButtonFacebook(const QKModelObjectButtonFacebook& source) : QKModelKind(source) {}
};

// Switches the sound on and off.
class QKModelObjectButtonSoundControl : public QKModelKind<QKModelObjectButtonSoundControl, QKModelObjectButton> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonSoundControl";
  static constexpr char kDefaultName[] = "Audio Button";
  using QKModelKind::QKModelKind;
  QKModelObjectButtonSoundControl(const QKModelObjectButtonSoundControl& source) : QKModelKind(source) {}
};
