// Unlocker, light and label objects.
#pragma once

#include <cstdint>
#include <string>

#include "engine/math/Color.h"
#include "engine/math/Size.h"
#include "model/QKAttributeColor.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributeSize.h"
#include "model/QKAttributeString.h"
#include "model/QKModelKind.h"
#include "models/QKModelObject.h"
#include "models/QKModelObjectAsset.h"
#include "models/QKObjectCollisionSquare.h"

namespace engine {
class LabelBMFont;
}  // namespace engine

// Unlocks a character ("kCharacterUnlock") or a lock ("kButtonUnlock") when the screen that
// holds it builds its objects. "Object" names the character or the lock, or asks for the lock
// buttons of the current level section ("kUnlockCurrent") or of the next one ("kUnlockNext").
inline constexpr auto kUnlockerAttributes =
    qkAttributeTable(qkRow<QKAttributeStringList>("Unlock Type"), qkRow<QKAttributeStringList>("Object"));

class QKBaseModelObjectUnlocker : public QKAttributeLevel<QKModelObject, kUnlockerAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;

  engine::Size contentSize(float /*time*/) const override { return engine::Size(60.0f, 60.0f); }

  // "kCharacterUnlock" with a name: every character asset of that "Name" is unlocked in the
  // save data (by its index among the controller's character assets), saving at once.
  void applyCharacterUnlock() const;
  // "kButtonUnlock" with a lock name: that lock's state is cleared. With "kUnlockCurrent" or
  // "kUnlockNext": every lock button whose destination is "kSceneDestination" and whose "Scene"
  // is the current (or next) level section's id as decimal text is unlocked, by its "Name".
  // Only the lock states change; the save data keeps them when it next saves.
  void applyButtonUnlock() const;
  // The lock state of that name (true: locked), entered as locked when the table lacks it.
  static bool& unlockStateFor(const std::string& name);
};

class QKModelObjectUnlocker : public QKModelKind<QKModelObjectUnlocker, QKBaseModelObjectUnlocker> {
 public:
  static constexpr char kClassName[] = "QKModelObjectUnlocker";
  static constexpr char kDefaultName[] = "Unlock";
  using QKModelKind::QKModelKind;
};

// A light of a 2D world: a radius, a colour on the 0 to 255 scale and a shadow switch.
inline constexpr auto kLightAttributes =
    qkAttributeTable(qkRow<QKAttributeFloat>("Radius").value(25.0f),
                     qkRow<QKAttributeColor>("Color").value(engine::Color4F(255.0f, 255.0f, 255.0f, 255.0f)),
                     qkRow<QKAttributeBool>("Cast Shadow"));

class QKBaseModelObjectLight
    : public QKAttributeLevel<QKObjectCollisionSquare<QKModelObjectAsset, 10>, kLightAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;

  float radius() const { return attr<"Radius">()->value(); }
  const engine::Color4F& color() const { return attr<"Color">()->value(); }
  bool castShadow() const { return attr<"Cast Shadow">()->value(); }
};

class QKModelObjectLight : public QKModelKind<QKModelObjectLight, QKBaseModelObjectLight> {
 public:
  static constexpr char kClassName[] = "QKModelObjectLight";
  static constexpr char kDefaultName[] = "Light";
  using QKModelKind::QKModelKind;
};

inline constexpr auto kLabelAttributes = qkAttributeTable(
    qkRow<QKAttributeStringList>("Action"), qkRow<QKAttributeStringList>("World"),
    qkRow<QKAttributeStringList>("Score Type"), qkRow<QKAttributeStringList>("Amount"),
    qkRow<QKAttributeStringList>("Alignment"), qkRow<QKAttributeString>("Text"), qkRow<QKAttributeStringList>("Font"),
    qkRow<QKAttributeFloat>("Tracking"), qkRow<QKAttributeBool>("Stick To Edge"), qkRow<QKAttributeFloat>("Autohide"),
    qkRow<QKAttributeSize>("Calculated Size").value(engine::Size(100.0f, 100.0f)));

// A text label: a score, a loading counter, a custom text or the name of the start section,
// drawn with a bitmap font.
class QKBaseModelObjectLabel : public QKAttributeLevel<QKModelObject, kLabelAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;

  const std::string& action() const { return attr<"Action">()->value(); }
  const std::string& world() const { return attr<"World">()->value(); }
  const std::string& scoreType() const { return attr<"Score Type">()->value(); }
  const std::string& amount() const { return attr<"Amount">()->value(); }
  // When set, the screens place the label on the visible part of the screen.
  bool stickToEdge() const { return attr<"Stick To Edge">()->value(); }
  // Seconds.
  float autohide() const { return attr<"Autohide">()->value(); }
  // A custom text is always centred; every other label takes "Alignment".
  std::string effectiveAlignment() const;
  // 0 left, 2 right, 1 centred (also for an empty or unknown alignment).
  int alignmentIndex() const;
  // "Calculated Size", the label's size as the editor measured it.
  engine::Size contentSize(float time) const override;
  // The runtime id of the font model named by "Font"; 0 when the text holds no number.
  std::uint32_t fontId() const;
  // The label of the font named by "Font", anchored by the alignment, showing "Text" for a
  // custom text or the name of the level section the 2D game starts from for the start-section
  // action; null when "Font" names no font model or its file cannot be loaded. The caller owns
  // the one reference (it is not autoreleased). Main thread only.
  engine::LabelBMFont* createLabel() const;
};

class QKModelObjectLabel : public QKModelKind<QKModelObjectLabel, QKBaseModelObjectLabel> {
 public:
  static constexpr char kClassName[] = "QKModelObjectLabel";
  static constexpr char kDefaultName[] = "Untitled";
  using QKModelKind::QKModelKind;
};
