/*
 * Gives the interface objects the behaviour their attribute tables cannot express. An observer
 * owns an extra port whose name follows the model's, and a group keeps a running count fed by the
 * child hooks. Instances and lock buttons store no results: each call reads the attributes afresh,
 * so a changed reference or text shows at once.
 */
#include "models/QKModelInterfaceObjects.h"

#include "model/QKPortNaming.h"
#include "models/QKDecimalId.h"
#include "models/QKModelObjectAssetKinds.h"
#include "models/QKModelSpriteContainers.h"

// --- event observer ---------------------------------------------------------------------------

QKBaseModelObjectEventObserver::QKBaseModelObjectEventObserver(const std::string& name)
    : QKAttributeLevel(name), connectionPort_(new QKAttribute(name, this)) {  // owned by the model
  // The port was made with this model as its owner; the member is only a shortcut to it, and
  // nothing here deletes it.
  connectionPort_->setConnectionKind(kConnectionOutput, true);
  connectionPort_->setMultiConnection(false);
}

// The port is found under the source port's name, not under "Name": the two differ once the
// observer was renamed after its last unpack, or when "Name" is another attribute's name.
QKBaseModelObjectEventObserver::QKBaseModelObjectEventObserver(const QKBaseModelObjectEventObserver& source)
    : QKAttributeLevel(source),
      connectionPort_(source.connectionPort_ ? findAttributeOfType<QKAttribute>(source.connectionPort_->name())
                                             : nullptr) {}

void QKBaseModelObjectEventObserver::unpackAttributes(const QKPackedMap& map) {
  // The base must unpack first, because name() on the next line has to answer the new "Name" and
  // not the one from before the load.
  QKModelObject::unpackAttributes(map);
  if (connectionPort_) namePortAfterModel(*connectionPort_, name());
}

engine::Size QKBaseModelObjectEventObserver::contentSize(float /*time*/) const { return engine::Size(60.0f, 60.0f); }

// --- group ------------------------------------------------------------------------------------

namespace {

// Adding and removing share this test, so the count stays balanced. A class derived from the
// character class has another type id and is not counted.
bool isCharacterObject(const std::shared_ptr<QKModel>& child) {
  return child && child->typeId() == QKModelObjectAssetCharacter::staticTypeId();
}

}  // namespace

void QKBaseModelObjectGroup::childAdded(const std::shared_ptr<QKModel>& child) {
  QKAttributeLevel::childAdded(child);
  if (isCharacterObject(child)) ++characterCount_;
}

void QKBaseModelObjectGroup::childRemoved(const std::shared_ptr<QKModel>& child) {
  QKAttributeLevel::childRemoved(child);
  // The count is unsigned: a decrement at 0 would wrap to 4294967295, hence the guard.
  if (isCharacterObject(child) && characterCount_ > 0) --characterCount_;
}

void QKBaseModelObjectGroup::childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) {
  QKAttributeLevel::childrenRemoved(children);
  // The count drops to 0 without a look at the list, which is right only while this hook means
  // that no child is left.
  characterCount_ = 0;
}

// --- instance ---------------------------------------------------------------------------------

std::shared_ptr<QKModelSpriteContainer> QKBaseModelObjectInstance::displaySprite() const {
  // Resolved once into a local pointer, so the model tested is the one asked and it stays alive
  // during the call.
  std::shared_ptr<QKModelObjectAsset> referenced = reference();
  return referenced ? referenced->displaySprite() : nullptr;
}

bool QKBaseModelObjectInstance::hasSpawner() const {
  std::shared_ptr<QKModelObjectAsset> referenced = reference();
  return referenced && referenced->hasSpawner();
}

float QKBaseModelObjectInstance::spawnRate() const {
  std::shared_ptr<QKModelObjectAsset> referenced = reference();
  return referenced ? referenced->spawnRate() : 0.0f;
}

// --- lock button ------------------------------------------------------------------------------

std::shared_ptr<QKModelSpriteContainer> QKBaseModelObjectLockButton::lockedImageModel() const {
  return attr<"Locked Image">()->sprite();
}

std::shared_ptr<QKModelSpriteContainer> QKBaseModelObjectLockButton::lockedImageSelectedModel() const {
  return attr<"Locked Image Selected">()->sprite();
}

// The text "42" gives 42, while an empty text gives 0, the id nextLevelSectionId also takes as no
// section.
std::uint32_t QKBaseModelObjectLockButton::sceneId() const { return decimalIdFromText(attr<"Scene">()->value()); }
