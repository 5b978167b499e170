// The event component: ends the game of its 3D world, or leaves the world through a menu jump.
#pragma once

#include <string>

#include "model/QKAttributeFundamental.h"
#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"

// A true signal on "Game Over" ends the game of the 3D world; a true signal on "Menu Jump"
// leaves through the navigation port that the current scene or screen keeps for this
// component (named "qk-nav_" + the component's name), pausing the world as "Pause Current
// World" says. The runtime tells the two inputs apart by their attribute objects.
class QKModelComponentEvent : public QKModelKind<QKModelComponentEvent, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentEvent";
  static constexpr char kDefaultName[] = "Event";
  // "Game Over" and "Menu Jump" inputs, "Pause Current World" on.
  explicit QKModelComponentEvent(const std::string& name);
  QKModelComponentEvent(const QKModelComponentEvent& source) : QKModelKind(source) {}

  // While "Menu Jump" is connected, the key of the navigation port too: "qk-nav_" + the name.
  void registerKeys() const override;
  // Also accepts the misspelt "Puase Current World" of older packs, which wins over the
  // current key; its "value" must be a bool (else msgpack::type_error).
  void unpackAttributes(const QKPackedMap& map) override;

  bool pauseCurrentWorld() const { return pauseCurrentWorldAttribute->value(); }
  const QKAttributeBool* gameOverAttribute() const { return gameOverInput; }
  const QKAttributeBool* menuJumpAttribute() const { return menuJumpInput; }

 protected:
  QKAttributeSlot<QKAttributeBool> gameOverInput = declareAttribute<QKAttributeBool>("Game Over");
  QKAttributeSlot<QKAttributeBool> menuJumpInput = declareAttribute<QKAttributeBool>("Menu Jump");
  QKAttributeSlot<QKAttributeBool> pauseCurrentWorldAttribute =
      declareAttribute<QKAttributeBool>("Pause Current World");
};
