// Buttons: the navigation button and the kinds that add little to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/QKAttribute.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeReferences.h"
#include "model/QKAttributeSprite.h"
#include "model/QKAttributeString.h"
#include "model/QKModelKind.h"
#include "models/QKModelObjectImages.h"

// A pressable image: normal and selected images, the action it stands for, its sounds and
// keyboard key, a rule that shows it only in some of its screen's builds, an emulated touch,
// and an output port whose one connection names what a press leads to. The base of every
// button.
//
// The port is a plain attribute named after the button: it is made under the display name and
// renamed to "Name" after every unpack, so packs store its connection under the button's name.
class QKBaseModelObjectButton : public QKModelObjectImage {
 public:
  explicit QKBaseModelObjectButton(const std::string& name);
  QKBaseModelObjectButton(const QKBaseModelObjectButton& source);

  // Then gives the port the unpacked "Name" (kept, and logged, when another attribute bears it).
  void unpackAttributes(const QKPackedMap& map) override;

  std::shared_ptr<QKModelSpriteContainer> imageSelected() const;
  // "kPauseButton", "kBackButton"... or a value that binds no standard behaviour.
  const std::string& action() const { return actionAttribute->value(); }
  float interval() const { return intervalAttribute->value(); }
  bool hideForInterval() const { return hideForIntervalAttribute->value(); }
  const std::string& backTo() const { return backToAttribute->value(); }
  std::shared_ptr<QKModelSound> clickSound() const;
  std::shared_ptr<QKModelSound> releaseSound() const;
  bool blockTouch() const { return blockTouchAttribute->value(); }
  std::int32_t keyboardKey() const { return keyboardKeyAttribute->value(); }
  // Whether "Touch Emulation" with its curve for the animation id at `time` reaches 0.5.
  bool touchEmulationAt(float time, int animationId) const;
  // The output port; null on a copy whose source had none.
  QKAttribute* outputPort() const { return outputPortAttribute; }

  // The interval rule. Once loading has finished every button's counter is reset; each build of
  // its screen first decrements it and shows the button only while intervalAllowsShow holds.
  // A pressed button with a non-zero "Interval" marks itself done. So with "Interval" N > 0 the
  // button shows in the first N builds and never after ("Hide For Interval": from build N + 1
  // on), until the next load.
  void resetIntervalCounter();
  void decrementIntervalCounter();
  void setIntervalDone() { intervalDone_ = true; }
  bool intervalAllowsShow() const;

 protected:
  // Made first, placed directly after "Image".
  QKAttributeSlot<QKAttributeSprite> imageSelectedAttribute =
      declareAttributeAt<QKAttributeSprite>(static_cast<unsigned>(attributeIndex(autohideAttribute)), "Image Selected");
  QKAttributeSlot<QKAttributeStringList> actionAttribute = declareAttribute<QKAttributeStringList>("Action");
  QKAttributeSlot<QKAttributeFloat> intervalAttribute = declareAttribute<QKAttributeFloat>("Interval");
  QKAttributeSlot<QKAttributeBool> hideForIntervalAttribute = declareAttribute<QKAttributeBool>("Hide For Interval");
  QKAttributeSlot<QKAttributeStringList> backToAttribute = declareAttribute<QKAttributeStringList>("Back To");
  QKAttributeSlot<QKAttributeStringList> backToWorldAttribute =
      declareAttribute<QKAttributeStringList>("Back To World");
  QKAttributeSlot<QKAttributeSound> clickSoundAttribute = declareAttribute<QKAttributeSound>("Click Sound");
  QKAttributeSlot<QKAttributeSound> releaseSoundAttribute = declareAttribute<QKAttributeSound>("Release Sound");
  QKAttributeSlot<QKAttributeBool> blockTouchAttribute = declareAttribute<QKAttributeBool>("Block Touch");
  QKAttributeSlot<QKAttributeKey> keyboardKeyAttribute = declareAttribute<QKAttributeKey>("Keyboard Key");
  QKAttributeSlot<QKAttributeFloat> touchEmulationAttribute = declareAttribute<QKAttributeFloat>("Touch Emulation");
  // Named in the constructors: after the display name, or as the source's port on a copy.
  QKAttributeSlot<QKAttribute> outputPortAttribute;

 private:
  std::int32_t intervalCounter_ = 0;
  bool intervalDone_ = false;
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
};

// Withdraws the player's advertising consent.
class QKModelObjectButtonRevokeConsent : public QKModelKind<QKModelObjectButtonRevokeConsent, QKModelObjectButton> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonRevokeConsent";
  static constexpr char kDefaultName[] = "Revoke Consent Button";
  using QKModelKind::QKModelKind;
};

// A button of the 2D world's input controller: its action is preset.
class QKModelObjectButtonSwitch : public QKModelKind<QKModelObjectButtonSwitch, QKModelObjectButton> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonSwitch";
  static constexpr char kDefaultName[] = "Switch Button";
  explicit QKModelObjectButtonSwitch(const std::string& name) : QKModelKind(name) {
    actionAttribute->setValue("kInputControllerActionButton", true);
  }
};

// Opens a web address.
class QKModelObjectButtonUrl : public QKModelKind<QKModelObjectButtonUrl, QKModelObjectButton> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonUrl";
  static constexpr char kDefaultName[] = "URL Button";
  using QKModelKind::QKModelKind;
  QKModelObjectButtonUrl(const QKModelObjectButtonUrl& source) : QKModelKind(source) {}

  // "URL" ("Facebook URL" on a Facebook button).
  const std::string& url() const { return urlAttribute->value(); }

 protected:
  QKAttributeSlot<QKAttributeString> urlAttribute = declareAttribute<QKAttributeString>("URL");
};

// Opens a Facebook page; its address is stored as "Facebook URL".
class QKModelObjectButtonFacebook : public QKModelKind<QKModelObjectButtonFacebook, QKModelObjectButtonUrl> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonFacebook";
  static constexpr char kDefaultName[] = "Facebook Button";
  explicit QKModelObjectButtonFacebook(const std::string& name) : QKModelKind(name) {
    urlAttribute->setName("Facebook URL", true);
  }
  QKModelObjectButtonFacebook(const QKModelObjectButtonFacebook& source) : QKModelKind(source) {
    urlAttribute = findAttributeOfType<QKAttributeString>("Facebook URL");
  }

  const std::string& facebookId() const { return facebookIdAttribute->value(); }

 protected:
  QKAttributeSlot<QKAttributeString> facebookIdAttribute = declareAttribute<QKAttributeString>("Facebook ID");
};

// Switches the sound on and off: "Sound is ON" is its normal image, "Sound is OFF" its selected
// one.
class QKModelObjectButtonSoundControl : public QKModelKind<QKModelObjectButtonSoundControl, QKModelObjectButton> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonSoundControl";
  static constexpr char kDefaultName[] = "Audio Button";
  explicit QKModelObjectButtonSoundControl(const std::string& name) : QKModelKind(name) {
    imageAttribute->setName("Sound is ON", true);
    imageSelectedAttribute->setName("Sound is OFF", true);
  }
  QKModelObjectButtonSoundControl(const QKModelObjectButtonSoundControl& source) : QKModelKind(source) {
    imageAttribute = findAttributeOfType<QKAttributeSprite>("Sound is ON");
    imageSelectedAttribute = findAttributeOfType<QKAttributeSprite>("Sound is OFF");
  }
};
