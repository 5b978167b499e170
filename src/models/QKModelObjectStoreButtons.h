// The power-up, purchase and character-unlock buttons and the character selector.
#pragma once

#include <string>

#include "model/QKModelKind.h"
#include "models/QKModelObject.h"
#include "models/QKModelObjectButtons.h"

// Uses (and refills) a power-up.
class QKBaseModelObjectButtonPowerup : public QKModelObjectButton {
 public:
  explicit QKBaseModelObjectButtonPowerup(const std::string& name) : QKModelObjectButton(name) {}
  QKBaseModelObjectButtonPowerup(const QKBaseModelObjectButtonPowerup& source) : QKModelObjectButton(source) {}
};

class QKModelObjectButtonPowerup : public QKModelKind<QKModelObjectButtonPowerup, QKBaseModelObjectButtonPowerup> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonPowerup";
  static constexpr char kDefaultName[] = "Action Button";
  using QKModelKind::QKModelKind;
};

// Buys a power-up or currency.
class QKBaseModelObjectButtonPurchase : public QKModelObjectButton {
 public:
  explicit QKBaseModelObjectButtonPurchase(const std::string& name) : QKModelObjectButton(name) {}
  QKBaseModelObjectButtonPurchase(const QKBaseModelObjectButtonPurchase& source) : QKModelObjectButton(source) {}
};

class QKModelObjectButtonPurchase : public QKModelKind<QKModelObjectButtonPurchase, QKBaseModelObjectButtonPurchase> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonPurchase";
  static constexpr char kDefaultName[] = "Purchase Button";
  using QKModelKind::QKModelKind;
};

// Unlocks one character.
class QKBaseModelObjectButtonCharacterUnlock : public QKModelObjectButton {
 public:
  explicit QKBaseModelObjectButtonCharacterUnlock(const std::string& name) : QKModelObjectButton(name) {}
  QKBaseModelObjectButtonCharacterUnlock(const QKBaseModelObjectButtonCharacterUnlock& source)
      : QKModelObjectButton(source) {}
};

class QKModelObjectButtonCharacterUnlock
    : public QKModelKind<QKModelObjectButtonCharacterUnlock, QKBaseModelObjectButtonCharacterUnlock> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonCharacterUnlock";
  static constexpr char kDefaultName[] = "Single Unlock";
  using QKModelKind::QKModelKind;
};

// Lets the player choose among the characters.
class QKBaseModelObjectCharacterSelector : public QKModelObject {
 public:
  explicit QKBaseModelObjectCharacterSelector(const std::string& name) : QKModelObject(name) {}
  QKBaseModelObjectCharacterSelector(const QKBaseModelObjectCharacterSelector& source) : QKModelObject(source) {}
};

class QKModelObjectCharacterSelector
    : public QKModelKind<QKModelObjectCharacterSelector, QKBaseModelObjectCharacterSelector> {
 public:
  static constexpr char kClassName[] = "QKModelObjectCharacterSelector";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};
