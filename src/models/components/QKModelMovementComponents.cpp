/*
 * Gives the jump and move components a placeholder polygon as collision shape at construction and
 * drops it once their connections are read and point elsewhere. Both readers, packed map and
 * dictionary, go through one helper that compares the shape's target before and after the parent's
 * read. The remaining methods fetch the referenced shapes, animations and sounds from the
 * attributes on every call, so they follow such a change.
 */
#include "models/components/QKModelMovementComponents.h"

#include "models/QKModelResources.h"
#include "models/QKModelShapes.h"
#include "models/QKModelSpriteContainers.h"
#include "package/QKModelController.h"

// --- placeholder collision shape ----------------------------------------------------------------

namespace {

// Runs the connections reader and, when it re-pointed the shape, takes the polygon held before
// out of the controller's tables (it goes once its last holder lets go). Only that very
// polygon: a placeholder made while a package loads may bear the id of a model of the package,
// and the controller removes by id.
template <class Read>
void readReplacingPlaceholder(QKAttributeShape& shape, Read read) {
  // Holding a shared pointer across the read keeps the old polygon alive, so its id can still be
  // asked for afterwards and the pointer comparison cannot meet a reused address.
  std::shared_ptr<QKModel> before = shape.targetModel();
  read();
  // An unchanged target is still in use and must stay registered.
  if (!before || shape.targetModel() == before) return;
  QKModelController* controller = QKModelController::getInstance();
  // If a package model has taken the placeholder's id, say 7, the lookup of 7 yields that model,
  // the pointers differ and nothing is removed.
  if (controller->getModel(before->id()) == before) controller->removeModel(before);
}

}  // namespace

template <class Parent>
QKPlaceholderShapeLevel<Parent>::QKPlaceholderShapeLevel(const std::string& name) : Parent(name) {
  // The parent constructor has already run here, so its attributes can be looked up.
  this->template attr<"Collision Shape">()->setReferencedModel(QKModelPolygon::create(), true);
}

template <class Parent>
void QKPlaceholderShapeLevel<Parent>::unpackConnections(const QKPackedMap& map) {
  readReplacingPlaceholder(*this->template attr<"Collision Shape">(), [&] { Parent::unpackConnections(map); });
}

template <class Parent>
void QKPlaceholderShapeLevel<Parent>::initConnectionsWithDictionary(const engine::__Dictionary* dictionary) {
  readReplacingPlaceholder(*this->template attr<"Collision Shape">(),
                           [&] { Parent::initConnectionsWithDictionary(dictionary); });
}

// The template's members are defined in this source file, so each parent used elsewhere needs an
// explicit instantiation here; a further parent without one would fail to link.
template class QKPlaceholderShapeLevel<QKAttributeLevel<QKModelComponent, kIsoJumpAttributes>>;
template class QKPlaceholderShapeLevel<QKAttributeLevel<QKModelComponent, kMoveAttributes>>;

// --- typed references ---------------------------------------------------------------------------

std::shared_ptr<QKModelPolygon> QKBaseModelComponentIsoJump::collisionShape() const {
  return attr<"Collision Shape">()->referencedModel();
}
std::shared_ptr<QKModelAnimation> QKBaseModelComponentIsoJump::animation() const {
  return attr<"Animation">()->referencedModel();
}
std::shared_ptr<QKModelAnimation> QKBaseModelComponentIsoJump::ground() const {
  return attr<"Ground">()->referencedModel();
}
std::shared_ptr<QKModelSound> QKBaseModelComponentIsoJump::jumpSound() const {
  return attr<"Jump Sound">()->referencedModel();
}
std::shared_ptr<QKModelSound> QKBaseModelComponentIsoJump::doubleJumpSound() const {
  return attr<"Double Jump Sound">()->referencedModel();
}

std::shared_ptr<QKModelPolygon> QKBaseModelComponentMove::collisionShape() const {
  return attr<"Collision Shape">()->referencedModel();
}
std::shared_ptr<QKModelAnimation> QKBaseModelComponentMove::animation() const {
  return attr<"Animation">()->referencedModel();
}
std::shared_ptr<QKModelSound> QKBaseModelComponentMove::sound() const { return attr<"Sound">()->referencedModel(); }

std::shared_ptr<QKModelAnimation> QKModelComponentRotationMapper::animation() const {
  return attr<"Animation">()->referencedModel();
}

std::shared_ptr<QKModelPolygon> QKModelComponentSlide::collisionShape() const {
  return attr<"Collision Shape">()->referencedModel();
}
std::shared_ptr<QKModelAnimation> QKModelComponentSlide::animation() const {
  return attr<"Animation">()->referencedModel();
}
std::shared_ptr<QKModelSound> QKModelComponentSlide::slideSound() const {
  return attr<"Slide Sound">()->referencedModel();
}
