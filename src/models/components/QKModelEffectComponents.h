// Effect components: particles, billboard icons, component groups and post effects.
#pragma once

#include <memory>
#include <string>

#include "engine/math/Vec2.h"
#include "engine/math/Vec3.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeSprite.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeVector3D.h"
#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"

// A bool signal on "Enabled" starts or stops the effect; "Preset" is stored only.
inline constexpr auto kComponentParticlesAttributes =
    qkAttributeTable(qkRow<QKAttributeBool>("Enabled").input(), qkRow<QKAttributeVector3D>("Position"),
                     qkRow<QKAttributeFloat>("Scale").value(1.0f), qkRow<QKAttributeStringList>("Preset"));

// A 3D particle effect, loaded from its effect file. Beside the attributes it keeps the
// effect's script text, which travels in the attributes pass under "script" (it has no
// dictionary form) and goes with a copy; the player does not read it. Unlike other generated
// bases it has an identity of its own.
class QKBaseModelComponentParticles
    : public QKModelIdentity<QKBaseModelComponentParticles,
                             QKAttributeLevel<QKModelComponent, kComponentParticlesAttributes>> {
 public:
  static constexpr char kClassName[] = "QKBaseModelComponentParticles";
  explicit QKBaseModelComponentParticles(const std::string& name) : QKModelIdentity(name) {}
  QKBaseModelComponentParticles(const QKBaseModelComponentParticles& source)
      : QKModelIdentity(source), script_(source.script_) {}

  const std::string& script() const { return script_; }
  void setScript(const std::string& script) { script_ = script; }
  // "data/effects/QKModelComponentParticles_ID<id>.pu".
  std::string effectFilePath() const;

  engine::Vec3 position() const { return attr<"Position">()->value(); }
  float scale() const { return attr<"Scale">()->value(); }

  // "script" as a str; reading takes str or bin (anything else throws msgpack::type_error)
  // and keeps the text when the map has none, then reads the attributes.
  void registerKeys() const override;
  void packAttributes(QKPackedMap& map) const override;
  void unpackAttributes(const QKPackedMap& map) override;

 private:
  std::string script_;
};

class QKModelComponentParticles : public QKModelKind<QKModelComponentParticles, QKBaseModelComponentParticles> {
 public:
  static constexpr char kClassName[] = "QKModelComponentParticles";
  static constexpr char kDefaultName[] = "Particles";
  using QKModelKind::QKModelKind;
};

// The icon's sprite (kept out of the atlases), its position and its 2D scale.
inline constexpr auto kComponentBillboardIconAttributes =
    qkAttributeTable(qkRow<QKAttributeSprite>("Texture"), qkRow<QKAttributeVector3D>("Position"),
                     qkRow<QKAttributePoint>("Scale").value(engine::Vec2(1.0f, 1.0f)));

// An icon that always faces the camera.
class QKModelComponentBillboardIcon
    : public QKModelKind<QKModelComponentBillboardIcon,
                         QKAttributeLevel<QKModelComponent, kComponentBillboardIconAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentBillboardIcon";
  static constexpr char kDefaultName[] = "Billboard Icon";

  explicit QKModelComponentBillboardIcon(const std::string& name) : QKModelKind(name) {
    attr<"Texture">()->setExcludedFromAtlas(true);
  }
  QKModelComponentBillboardIcon(const QKModelComponentBillboardIcon& source) : QKModelKind(source) {}
};

// A group of component models: its children, and nothing but "Name" of its own.
class QKBaseModelComponentGroup : public QKModelComponent {
 public:
  explicit QKBaseModelComponentGroup(const std::string& name) : QKModelComponent(name) {}

  // Shared children when not deep. When deep, the children's clones, with every connection
  // between two children moved onto their two clones: the clones keep no connection to the
  // source's children, and the source keeps its own. A connection to a model outside the
  // group stays as the attribute copy made it.
  void copyChildrenFrom(const std::shared_ptr<QKModel>& source, bool deep, bool registerClones, bool silent) override;

 protected:
  QKBaseModelComponentGroup(const QKBaseModelComponentGroup& source) : QKModelComponent(source) {}
};

class QKModelComponentGroup : public QKModelKind<QKModelComponentGroup, QKBaseModelComponentGroup> {
 public:
  static constexpr char kClassName[] = "QKModelComponentGroup";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// Switches the post-effect pass of its scene; its children are the effects.
inline constexpr auto kComponentPostEffectsAttributes =
    qkAttributeTable(qkRow<QKAttributeBool>("Enabled").input().value(true));

class QKModelComponentPostEffects
    : public QKModelKind<QKModelComponentPostEffects,
                         QKAttributeLevel<QKModelComponent, kComponentPostEffectsAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentPostEffects";
  static constexpr char kDefaultName[] = "Post Effects";
  using QKModelKind::QKModelKind;

  // The pass is set up only for an "Enabled" that is true and has no connection.
  bool enabledAndUnconnected() const {
    const QKAttributeBool* enabled = attr<"Enabled">();
    return enabled->value() && enabled->connections().empty();
  }
};

// "Kernel Effect" "kSharpen" or "kBlur" (anything else: neither).
inline constexpr auto kComponentSimpleEffectsAttributes =
    qkAttributeTable(qkRow<QKAttributeStringList>("Kernel Effect"), qkRow<QKAttributeFloat>("Kernel Offset"),
                     qkRow<QKAttributeBool>("Grayscale"), qkRow<QKAttributePoint>("Pixelate Amount"));

// Kernel, grayscale and pixelate effects.
class QKModelComponentSimpleEffects
    : public QKModelKind<QKModelComponentSimpleEffects,
                         QKAttributeLevel<QKModelComponent, kComponentSimpleEffectsAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentSimpleEffects";
  static constexpr char kDefaultName[] = "Simple Effects";
  using QKModelKind::QKModelKind;

  const std::string& kernelEffect() const { return attr<"Kernel Effect">()->value(); }
  float kernelOffset() const { return attr<"Kernel Offset">()->value(); }
  bool grayscale() const { return attr<"Grayscale">()->value(); }
  const engine::Vec2& pixelateAmount() const { return attr<"Pixelate Amount">()->value(); }
};

// "Passets Count" blur passes (the pack key as it stands).
inline constexpr auto kComponentGaussianBlurEffectAttributes =
    qkAttributeTable(qkRow<QKAttributeUInt>("Passets Count").value(5u), qkRow<QKAttributeUInt>("Blur Size").value(5u),
                     qkRow<QKAttributePoint>("Horizontal Offset").value(engine::Vec2(1.0f, 1.0f)),
                     qkRow<QKAttributePoint>("Vertical Offset").value(engine::Vec2(1.0f, 1.0f)));

// A Gaussian blur.
class QKModelComponentGaussianBlurEffect
    : public QKModelKind<QKModelComponentGaussianBlurEffect,
                         QKAttributeLevel<QKModelComponent, kComponentGaussianBlurEffectAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentGaussianBlurEffect";
  static constexpr char kDefaultName[] = "Gaussian Blur";
  using QKModelKind::QKModelKind;

  int passetsCount() const { return static_cast<int>(attr<"Passets Count">()->value()); }
  int blurSize() const { return static_cast<int>(attr<"Blur Size">()->value()); }
  const engine::Vec2& horizontalOffset() const { return attr<"Horizontal Offset">()->value(); }
  const engine::Vec2& verticalOffset() const { return attr<"Vertical Offset">()->value(); }
};
