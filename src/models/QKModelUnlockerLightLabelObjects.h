// Unlocker, light and label objects.
#pragma once

#include <cstdint>
#include <string>

#include "engine/math/Size.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributeSize.h"
#include "model/QKAttributeString.h"
#include "model/QKModelKind.h"
#include "models/QKModelObject.h"
#include "models/QKModelObjectAsset.h"

namespace engine {
class LabelBMFont;
}  // namespace engine

// Unlocks characters or buttons when its screen is built.
class QKBaseModelObjectUnlocker : public QKModelObject {
 public:
  explicit QKBaseModelObjectUnlocker(const std::string& name) : QKModelObject(name) {}
};

class QKModelObjectUnlocker : public QKModelKind<QKModelObjectUnlocker, QKBaseModelObjectUnlocker> {
 public:
  static constexpr char kClassName[] = "QKModelObjectUnlocker";
  static constexpr char kDefaultName[] = "Unlock";
  using QKModelKind::QKModelKind;
};

// A light of a 2D world.
class QKBaseModelObjectLight : public QKModelObjectAsset {
 public:
  explicit QKBaseModelObjectLight(const std::string& name) : QKModelObjectAsset(name) {}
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
