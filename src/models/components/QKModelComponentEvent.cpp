#include "models/components/QKModelComponentEvent.h"

#include "model/QKPackedMap.h"
#include "models/QKNavAttributeNames.h"

QKModelComponentEvent::QKModelComponentEvent(const std::string& name) : QKModelKind(name) {
  gameOverInput->setConnectionKind(kConnectionInput, true);
  menuJumpInput->setConnectionKind(kConnectionInput, true);
  pauseCurrentWorldAttribute->setValue(true, true);
}

void QKModelComponentEvent::registerKeys() const {
  QKModelComponent::registerKeys();
  // A copy whose "Menu Jump" was not found counts as unconnected.
  if (menuJumpInput && !menuJumpInput->connections().empty()) keyNameSet().insert(navAttributePrefix + name());
}

void QKModelComponentEvent::unpackAttributes(const QKPackedMap& map) {
  QKModelComponent::unpackAttributes(map);
  const msgpack::object* legacy = map.find("Puase Current World");
  if (!legacy) return;
  bool pause = false;
  if (QKPackedMap::fromObject(*legacy).read("value", pause) && pauseCurrentWorldAttribute) {
    pauseCurrentWorldAttribute->setValue(pause, true);
  }
}
