/*
 * Finds an entity's linkers by scanning its scene's entities and keeping those whose linked pair
 * includes it.
 */
#include "world3d/QKEntityLinkers.h"

#include "models/entities/QKModelEntityLinker.h"
#include "world3d/QKEntityLinkerCc.h"
#include "world3d/QKScreenScene3D.h"

std::vector<QKEntityLinkerCc*> linkersOfEntity(QKEntityCc* entity) {
  std::vector<QKEntityLinkerCc*> linkers;
  if (entity == nullptr || entity->scene() == nullptr) return linkers;
  for (QKEntityCc* candidate : entity->scene()->entities()) {
    if (candidate == entity || !modelCastExact<QKModelEntityLinker>(candidate->model())) continue;
    // The exact model check above is what this unchecked cast relies on; entities with other
    // models must never reach it.
    auto* linker = static_cast<QKEntityLinkerCc*>(candidate);
    if (linker->linkedA() == entity || linker->linkedB() == entity) linkers.push_back(linker);
  }
  return linkers;
}
