#include "models/QKModelInterfaceObjects.h"

std::shared_ptr<QKModel> QKModelObjectGroup::clone(bool, bool registerClone) {
  std::shared_ptr<QKModelObjectGroup> copy = createCopy(*this);
  if (registerClone) copy->registerCloneOf(this);
  return copy;
}
