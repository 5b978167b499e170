// Buttons: the navigation button and the kinds that add little to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/QKAttribute.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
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
// It is no row of the table: its name comes from the data. "Image Selected" stands directly
// after "Image", before "Autohide".
inline constexpr auto kButtonAttributes = qkAttributeTable(
    qkRow<QKAttributeSprite>("Image Selected").before("Autohide"), qkRow<QKAttributeStringList>("Action"),
    qkRow<QKAttributeFloat>("Interval").min(0.0f), qkRow<QKAttributeBool>("Hide For Interval"),
    qkRow<QKAttributeStringList>("Back To"), qkRow<QKAttributeStringList>("Back To World"),
    qkRow<QKAttributeSound>("Click Sound"), qkRow<QKAttributeSound>("Release Sound"),
    qkRow<QKAttributeBool>("Block Touch").value(true), qkRow<QKAttributeKey>("Keyboard Key"),
    qkRow<QKAttributeFloat>("Touch Emulation").range(-1.0f, 1.0f));

class QKBaseModelObjectButton : public QKAttributeLevel<QKModelObjectImage, kButtonAttributes> {
 public:
  // The output port is made after the rows, as a single-connection output.
  explicit QKBaseModelObjectButton(const std::string& name);
  QKBaseModelObjectButton(const QKBaseModelObjectButton& source);

  // Then gives the port the unpacked "Name" (kept, and logged, when another attribute bears it).
  void unpackAttributes(const QKPackedMap& map) override;

  std::shared_ptr<QKModelSpriteContainer> imageSelected() const;
  // "kPauseButton", "kBackButton"... or a value that binds no standard behaviour.
  const std::string& action() const { return attr<"Action">()->value(); }
  float interval() const { return attr<"Interval">()->value(); }
  bool hideForInterval() const { return attr<"Hide For Interval">()->value(); }
  const std::string& backTo() const { return attr<"Back To">()->value(); }
  std::shared_ptr<QKModelSound> clickSound() const;
  std::shared_ptr<QKModelSound> releaseSound() const;
  bool blockTouch() const { return attr<"Block Touch">()->value(); }
  std::int32_t keyboardKey() const { return attr<"Keyboard Key">()->value(); }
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
  // Named in the constructors: after the display name, or as the source's port on a copy.
  QKAttribute* outputPortAttribute;  // owned by the model's attribute list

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
inline constexpr auto kButtonSwitchAttributes =
    qkAttributeTable(qkRow<QKAttributeStringList>("Action").inherited().value("kInputControllerActionButton"));

class QKModelObjectButtonSwitch
    : public QKModelKind<QKModelObjectButtonSwitch, QKAttributeLevel<QKModelObjectButton, kButtonSwitchAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonSwitch";
  static constexpr char kDefaultName[] = "Switch Button";
  using QKModelKind::QKModelKind;
};

inline constexpr auto kButtonUrlAttributes = qkAttributeTable(qkRow<QKAttributeString>("URL"));

// Opens a web address.
class QKModelObjectButtonUrl
    : public QKModelKind<QKModelObjectButtonUrl, QKAttributeLevel<QKModelObjectButton, kButtonUrlAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonUrl";
  static constexpr char kDefaultName[] = "URL Button";
  using QKModelKind::QKModelKind;

  // "URL" ("Facebook URL" on a Facebook button).
  const std::string& url() const { return attr<"URL">()->value(); }
};

inline constexpr auto kButtonFacebookAttributes =
    qkAttributeTable(qkRow<QKAttributeString>("Facebook URL").renames("URL"), qkRow<QKAttributeString>("Facebook ID"));

// Opens a Facebook page; its address is stored as "Facebook URL".
class QKModelObjectButtonFacebook
    : public QKModelKind<QKModelObjectButtonFacebook,
                         QKAttributeLevel<QKModelObjectButtonUrl, kButtonFacebookAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonFacebook";
  static constexpr char kDefaultName[] = "Facebook Button";
  using QKModelKind::QKModelKind;

  const std::string& facebookId() const { return attr<"Facebook ID">()->value(); }
};

inline constexpr auto kButtonSoundControlAttributes =
    qkAttributeTable(qkRow<QKAttributeSprite>("Sound is ON").renames("Image"),
                     qkRow<QKAttributeSprite>("Sound is OFF").renames("Image Selected"));

// Switches the sound on and off: "Sound is ON" is its normal image, "Sound is OFF" its selected
// one.
class QKModelObjectButtonSoundControl
    : public QKModelKind<QKModelObjectButtonSoundControl,
                         QKAttributeLevel<QKModelObjectButton, kButtonSoundControlAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonSoundControl";
  static constexpr char kDefaultName[] = "Audio Button";
  using QKModelKind::QKModelKind;
};
