// The objects that place a character, a power-up or a unit (obstacle, enemy, platform...) in a 2D world.
#pragma once

#include <string>

#include "model/QKModelKind.h"
#include "models/QKModelObjectAsset.h"

// Places a character asset.
class QKModelObjectAssetCharacter : public QKModelKind<QKModelObjectAssetCharacter, QKModelObjectAsset> {
 public:
  static constexpr char kClassName[] = "QKModelObjectAssetCharacter";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
  QKModelObjectAssetCharacter(const QKModelObjectAssetCharacter& source) : QKModelKind(source) {}
};

// Places a power-up asset.
class QKModelObjectAssetPowerup : public QKModelKind<QKModelObjectAssetPowerup, QKModelObjectAsset> {
 public:
  static constexpr char kClassName[] = "QKModelObjectAssetPowerup";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
  QKModelObjectAssetPowerup(const QKModelObjectAssetPowerup& source) : QKModelKind(source) {}
};

// Places an obstacle asset as an enemy, platform, decoration, bullet or wheel.
class QKBaseModelObjectAssetUnit : public QKModelObjectAsset {
 public:
  explicit QKBaseModelObjectAssetUnit(const std::string& name) : QKModelObjectAsset(name) {}
  QKBaseModelObjectAssetUnit(const QKBaseModelObjectAssetUnit& source) : QKModelObjectAsset(source) {}
};

class QKModelObjectAssetUnit : public QKModelKind<QKModelObjectAssetUnit, QKBaseModelObjectAssetUnit> {
 public:
  static constexpr char kClassName[] = "QKModelObjectAssetUnit";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};
