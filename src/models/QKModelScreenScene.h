// The 2D world screen model: the game field of a 2D world.
#pragma once

#include <string>

#include "model/QKModelKind.h"
#include "models/QKModelScreens.h"

// The game field of a 2D world: a screen with physics, game speed and camera settings.
class QKBaseModelScreenScene : public QKModelScreen {
 public:
  explicit QKBaseModelScreenScene(const std::string& name) : QKModelScreen(name) {}
  QKBaseModelScreenScene(const QKBaseModelScreenScene& source) : QKModelScreen(source) {}
};

class QKModelScreenScene : public QKModelKind<QKModelScreenScene, QKBaseModelScreenScene> {
 public:
  static constexpr char kClassName[] = "QKModelScreenScene";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};
