/*
 * Extends the component's pack handling with a navigation port key and a second spelling of the
 * pause setting.
 */
#include "models/components/QKModelComponentEvent.h"

#include "model/QKPackedMap.h"
#include "models/QKNavAttributeNames.h"

void QKModelComponentEvent::registerKeys() const {
  QKModelComponent::registerKeys();
  // A copy whose "Menu Jump" was not found counts as unconnected.
  const QKAttributeBool* menuJump = attr<"Menu Jump">();
  if (menuJump && !menuJump->connections().empty()) keyNameSet().insert(navAttributePrefix + name());
}

void QKModelComponentEvent::unpackAttributes(const QKPackedMap& map) {
  QKModelComponent::unpackAttributes(map);
  // Looked up after the base pass, so its value overwrites the one just read; without a "value"
  // that one stays.
  const msgpack::object* legacy = map.find("Puase Current World");
  if (!legacy) return;
  bool pause = false;
  QKAttributeBool* pauseCurrentWorld = attr<"Pause Current World">();
  if (QKPackedMap::fromObject(*legacy).read("value", pause) && pauseCurrentWorld) {
    pauseCurrentWorld->setValue(pause, true);
  }
}
