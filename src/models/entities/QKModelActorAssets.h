// Actor assets: the assets that 3D entities place, and the unit assets of 3D scenes and
// interfaces.
#pragma once

#include <memory>
#include <string>

#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributeString.h"
#include "model/QKModelKind.h"
#include "models/QKModelAssets.h"

// A unit asset of a 3D scene.
class QKBaseModelAssetUnitActor : public QKModelAsset {
 public:
  explicit QKBaseModelAssetUnitActor(const std::string& name) : QKModelAsset(name) {}
};

class QKModelAssetUnitActor : public QKModelKind<QKModelAssetUnitActor, QKBaseModelAssetUnitActor> {
 public:
  static constexpr char kClassName[] = "QKModelAssetUnitActor";
  static constexpr char kDefaultName[] = "Unit";
  using QKModelKind::QKModelKind;
};

// A unit asset shown in an interface. It owns a sprite container with one sprite, which is no
// child, no attribute, not registered and not stored; a copy owns a copy of it.
class QKModelAssetUnitActorUi : public QKModelKind<QKModelAssetUnitActorUi, QKModelAssetUnitActor> {
 public:
  static constexpr char kClassName[] = "QKModelAssetUnitActorUi";
  static constexpr char kDefaultName[] = "";
  explicit QKModelAssetUnitActorUi(const std::string& name);
  QKModelAssetUnitActorUi(const QKModelAssetUnitActorUi& source);

  std::shared_ptr<QKModelSpriteContainer> spriteContainer() const override { return spriteContainer_; }

 private:
  std::shared_ptr<QKModelSpriteContainer> spriteContainer_;
};

// An actor asset; its component children are its behaviour. A copy finds "Can Be Selected" by
// name and class, the three others by name alone. Beside its attributes it keeps a
// "Store Identifier" text attribute of its own that stands in no list: it is not packed, not
// found by name and not copied (a copy has an empty one).
inline constexpr auto kActorAttributes = qkAttributeTable(
    qkRow<QKAttributeBool>("Can Be Selected").value(true), qkRow<QKAttributeStringList>("Purchase Method").anyClass(),
    qkRow<QKAttributeString>("Web Link").anyClass(), qkRow<QKAttributeFloat>("Price").anyClass());

class QKModelAssetActor : public QKModelKind<QKModelAssetActor, QKAttributeLevel<QKModelAsset, kActorAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelAssetActor";
  static constexpr char kDefaultName[] = "Actor";
  explicit QKModelAssetActor(const std::string& name);
  QKModelAssetActor(const QKModelAssetActor& source);

 private:
  std::unique_ptr<QKAttributeString> storeIdentifier_;  // detached: owned here, not by the list
};
