/*
 * Keeps one factory pointer for the whole program; a component is requested only when factory and
 * model are both non-null.
 */
#include "world2d/QKPObjectComponent.h"

namespace {

QKPComponentFactory installedFactory = nullptr;

}  // namespace

void installComponentFactory(QKPComponentFactory factory) { installedFactory = factory; }

QKPObjectComponent* createObjectComponent(const std::shared_ptr<QKModelComponent>& model) {
  if (installedFactory == nullptr || !model) return nullptr;
  return installedFactory(model);
}
