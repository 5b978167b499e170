// Actor assets: the assets that 3D entities place.
#pragma once

#include <string>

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

// A unit asset shown in an interface.
class QKModelAssetUnitActorUi : public QKModelKind<QKModelAssetUnitActorUi, QKModelAssetUnitActor> {
 public:
  static constexpr char kClassName[] = "QKModelAssetUnitActorUi";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// An actor asset; its component children are its behaviour.
class QKModelAssetActor : public QKModelKind<QKModelAssetActor, QKModelAsset> {
 public:
  static constexpr char kClassName[] = "QKModelAssetActor";
  static constexpr char kDefaultName[] = "Actor";
  using QKModelKind::QKModelKind;
};
