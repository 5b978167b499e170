// The event component: ends the game of its 3D world, or leaves the world through a menu jump.
#pragma once

#include <string>

#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"

// A true signal on "Game Over" ends the game of the 3D world; a true signal on "Menu Jump"
// leaves through the navigation port that the current scene or screen keeps for this
// component (named "qk-nav_" + the component's name), pausing the world as "Pause Current
// World" says. The runtime tells the two inputs apart by their attribute objects.
inline constexpr auto kEventAttributes =
    qkAttributeTable(qkRow<QKAttributeBool>("Game Over").input(), qkRow<QKAttributeBool>("Menu Jump").input(),
                     qkRow<QKAttributeBool>("Pause Current World").value(true));

class QKModelComponentEvent
    : public QKModelKind<QKModelComponentEvent, QKAttributeLevel<QKModelComponent, kEventAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentEvent";
  static constexpr char kDefaultName[] = "Event";
  using QKModelKind::QKModelKind;

  // While "Menu Jump" is connected, the key of the navigation port too: "qk-nav_" + the name.
  void registerKeys() const override;
  // Also accepts the misspelt "Puase Current World" of older packs, which wins over the
  // current key; its "value" must be a bool (else msgpack::type_error).
  void unpackAttributes(const QKPackedMap& map) override;

  bool pauseCurrentWorld() const { return attr<"Pause Current World">()->value(); }
  const QKAttributeBool* gameOverAttribute() const { return attr<"Game Over">(); }
  const QKAttributeBool* menuJumpAttribute() const { return attr<"Menu Jump">(); }
};
