// Components that act on the entity that holds them or on other entities.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/Color.h"
#include "engine/math/Vec3.h"
#include "model/QKAttribute.h"
#include "model/QKAttributeColor.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributeReferences.h"
#include "model/QKAttributeSprite.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeVector3D.h"
#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"
#include "models/QKTruncatedValue.h"
#include "models/components/QKModelAnimationComponents.h"

class QKModelFont;
class QKModelSound;
class QKModelSpriteContainer;

// "Position" (an offset from the scene path's anchor point) and "Rotation" (degrees about X,
// then Y, then Z) are replaced by what arrives; the results leave every frame.
inline constexpr auto kComponentLevelPathAttributes = qkAttributeTable(
    qkRow<QKAttributeVector3D>("Position").input(), qkRow<QKAttributeVector3D>("Rotation").input(),
    qkRow<QKAttributeVector3D>("Position Out").output(), qkRow<QKAttributeVector3D>("Rotation Out").output());

// Places the entity relative to the scene path.
class QKModelComponentLevelPath
    : public QKModelKind<QKModelComponentLevelPath, QKAttributeLevel<QKModelComponent, kComponentLevelPathAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentLevelPath";
  static constexpr char kDefaultName[] = "Move Path";
  using QKModelKind::QKModelKind;
};

// "Model To Copy" names a 3D animation component of the holder; "Copies" of it follow the
// holder "Space" apart along its track.
inline constexpr auto kComponentFollowAttributes =
    qkAttributeTable(qkRow<QKAttributeStringList>("Model To Copy"), qkRow<QKAttributeFloat>("Copies").input(),
                     qkRow<QKAttributeFloat>("Space"));

// Copies that follow the holder.
class QKModelComponentFollow
    : public QKModelKind<QKModelComponentFollow, QKAttributeLevel<QKModelComponent, kComponentFollowAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentFollow";
  static constexpr char kDefaultName[] = "Follow";
  using QKModelKind::QKModelKind;

  std::string modelToCopy() const { return attr<"Model To Copy">()->value(); }
  // Truncated toward zero.
  int copies() const { return truncateToInt(attr<"Copies">()->value()); }
  float space() const { return attr<"Space">()->value(); }
};

// "Fade" in seconds, "Width" of the stroke; "Blending" "kDisabled", "kAlphaPremultiplied" or
// "kAlphaNonPremultiplied", anything else additive. The texture is kept out of the atlases.
inline constexpr auto kComponentTrailAttributes =
    qkAttributeTable(qkRow<QKAttributeBool>("Enabled").input(), qkRow<QKAttributeVector3D>("Position"),
                     qkRow<QKAttributeColor>("Color").value(kComponentWhite), qkRow<QKAttributeSprite>("Texture"),
                     qkRow<QKAttributeFloat>("Fade").value(1.0f), qkRow<QKAttributeFloat>("Width").value(30.0f),
                     qkRow<QKAttributeStringList>("Blending"));

// A motion trail.
class QKModelComponentTrail
    : public QKModelKind<QKModelComponentTrail, QKAttributeLevel<QKModelComponent, kComponentTrailAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentTrail";
  static constexpr char kDefaultName[] = "Trail";

  explicit QKModelComponentTrail(const std::string& name) : QKModelKind(name) {
    attr<"Texture">()->setExcludedFromAtlas(true);
  }
  QKModelComponentTrail(const QKModelComponentTrail& source) : QKModelKind(source) {}

  engine::Vec3 position() const { return attr<"Position">()->value(); }
  engine::Color4F color() const { return attr<"Color">()->value(); }
  std::shared_ptr<QKModelSpriteContainer> texture() const;
  float fade() const { return attr<"Fade">()->value(); }
  float width() const { return attr<"Width">()->value(); }
  const std::string& blending() const { return attr<"Blending">()->value(); }
};

// After the shape's attributes. "Affected Asset" (overridable) is "kNone" or a decimal code as
// for the physics body, the empty text counting every body; "Collide" reports overlaps;
// "Fixed Rotation" keeps the volume unrotated.
inline constexpr auto kComponentCollisionAttributes = qkAttributeTable(
    qkRow<QKAttributeBool>("Enabled").input(), qkRow<QKAttributeStringList>("Affected Asset").overridable(),
    qkRow<QKAttributeBool>("Collide").output(), qkRow<QKAttributeBool>("Fixed Rotation"));

// Signals collisions of its shape.
class QKModelComponentCollision
    : public QKModelKind<QKModelComponentCollision,
                         QKAttributeLevel<QKModelComponentShape, kComponentCollisionAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentCollision";
  static constexpr char kDefaultName[] = "If Collide";
  using QKModelKind::create;
  using QKModelKind::QKModelKind;
  // A new model under a name of the caller's, not registered.
  static std::shared_ptr<QKModelComponentCollision> create(const std::string& name) {
    return own(new QKModelComponentCollision(name));
  }

  bool fixedRotation() const { return attr<"Fixed Rotation">()->value(); }
};

// Each frame the moving direction turns by "Magnitude" toward the entity received on
// "Target", and the entity steps "Speed" along it.
inline constexpr auto kComponentAttractionAttributes =
    qkAttributeTable(qkRow<QKAttributeBool>("Enabled").input(), qkRow<QKAttributeFloat>("Magnitude").value(0.5f),
                     qkRow<QKAttributeFloat>("Speed").value(1.0f), qkRow<QKAttribute>("Target").input());

// Pulls the entity towards a target.
class QKModelComponentAttraction
    : public QKModelKind<QKModelComponentAttraction,
                         QKAttributeLevel<QKModelComponent, kComponentAttractionAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentAttraction";
  static constexpr char kDefaultName[] = "Attraction";
  using QKModelKind::QKModelKind;

  float magnitude() const { return attr<"Magnitude">()->value(); }
  float speed() const { return attr<"Speed">()->value(); }
};

// An entity received on "Object" becomes the holder's child, keeping its world transform.
inline constexpr auto kComponentLinkerAttributes = qkAttributeTable(qkRow<QKAttribute>("Object").input());

// Re-parents a received entity.
class QKModelComponentLinker
    : public QKModelKind<QKModelComponentLinker, QKAttributeLevel<QKModelComponent, kComponentLinkerAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentLinker";
  static constexpr char kDefaultName[] = "Linker";
  using QKModelKind::QKModelKind;
};

// "Alignment" is "kCCTextAlignmentCenter", "kCCTextAlignmentLeft" or "kCCTextAlignmentRight";
// "Font" is a font model's runtime id as decimal text.
inline constexpr auto kComponentLabelAttributes = qkAttributeTable(
    qkRow<QKAttributeBool>("Enabled").input(), qkRow<QKAttributeVector3D>("Position"),
    qkRow<QKAttributeVector3D>("Rotation"), qkRow<QKAttributeVector3D>("Scale").value(engine::Vec3(1.0f, 1.0f, 1.0f)),
    qkRow<QKAttributeColor>("Color").value(kComponentWhite), qkRow<QKAttributeStringList>("Alignment"),
    qkRow<QKAttributeString>("Text"), qkRow<QKAttributeStringList>("Font"));

// A text label on the entity.
class QKModelComponentLabel
    : public QKModelKind<QKModelComponentLabel, QKAttributeLevel<QKModelComponent, kComponentLabelAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentLabel";
  static constexpr char kDefaultName[] = "Label";
  using QKModelKind::QKModelKind;

  engine::Vec3 position() const { return attr<"Position">()->value(); }
  engine::Vec3 rotation() const { return attr<"Rotation">()->value(); }
  engine::Vec3 scale() const { return attr<"Scale">()->value(); }
  engine::Color4F color() const { return attr<"Color">()->value(); }
  std::string alignment() const { return attr<"Alignment">()->value(); }
  const std::string& text() const { return attr<"Text">()->value(); }
  // The registered font model whose id "Font" holds (a text without a number asks for id 0);
  // empty when there is none or it is no font.
  std::shared_ptr<QKModelFont> font() const;
};

// A true signal on "Enable" plays the sound, a false one stops it. "Overlapping": a new play
// may start while earlier ones still sound (not for a looped sound).
inline constexpr auto kComponentSoundAttributes =
    qkAttributeTable(qkRow<QKAttributeBool>("Enable").input(), qkRow<QKAttributeSound>("Sound"),
                     qkRow<QKAttributeBool>("Looped"), qkRow<QKAttributeBool>("Overlapping").value(true));

// Plays a sound.
class QKModelComponentSound
    : public QKModelKind<QKModelComponentSound, QKAttributeLevel<QKModelComponent, kComponentSoundAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentSound";
  static constexpr char kDefaultName[] = "Sound";
  using QKModelKind::QKModelKind;

  std::shared_ptr<QKModelSound> sound() const;
  bool looped() const { return attr<"Looped">()->value(); }
  bool overlapping() const { return attr<"Overlapping">()->value(); }
};
