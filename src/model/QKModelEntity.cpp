/*
 * Asks the transform attributes in turn, stopping at the first with a curve.
 */
#include "model/QKModelEntity.h"

bool QKModelEntity::hasAnimations() const {
  return attr<"Position">()->hasAnimations() || attr<"Rotation">()->hasAnimations() || attr<"Scale">()->hasAnimations();
}
