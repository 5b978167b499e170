// Screen models: the interface screens, and the start screen whose "Load" leads to the first
// screen of the game.
#pragma once

#include <string>

#include "model/QKModelCompound.h"
#include "model/QKModelKind.h"

// An interface screen: key, entry port, ads, music and animation lengths.
class QKBaseModelScreen : public QKModelCompound {
 public:
  explicit QKBaseModelScreen(const std::string& name) : QKModelCompound(name) {}
  QKBaseModelScreen(const QKBaseModelScreen& source) : QKModelCompound(source) {}
};

class QKModelScreen : public QKModelKind<QKModelScreen, QKBaseModelScreen> {
 public:
  static constexpr char kClassName[] = "QKModelScreen";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// The screen whose "Load" is an output. A start screen is of kind QKModelScreen (the kind
// test and casts to QKModelScreen accept it), so it derives from QKModelScreen, which adds
// nothing to the screen's generated base but that identity; lists by exact class still keep
// start screens apart from screens.
class QKModelScreenStart : public QKModelKind<QKModelScreenStart, QKModelScreen> {
 public:
  static constexpr char kClassName[] = "QKModelScreenStart";
  static constexpr char kDefaultName[] = "Start";
  using QKModelKind::QKModelKind;
  QKModelScreenStart(const QKModelScreenStart& source) : QKModelKind(source) {}
};
