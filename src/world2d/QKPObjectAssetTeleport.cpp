/*
 * Sends a character that touches one portal to other portals of the same group within a search
 * radius. The contact stores the character and requests the active state; update() applies it, and
 * setState() finds the exits and queues the transfers with the game field. enteringObject_ and
 * sent_ carry the progress between these calls, and a destroyed listener clears them if the
 * character goes first.
 */
#include "world2d/QKPObjectAssetTeleport.h"

#include "models/QKModelMotionObjects.h"
#include "screens/QKPScreenManager.h"
#include "world2d/QKPScreenScene.h"

QKPObjectAssetTeleport* QKPObjectAssetTeleport::create(const std::shared_ptr<QKModelObjectTeleport>& model) {
  auto* teleport = new QKPObjectAssetTeleport(model);
  teleport->init();
  teleport->autorelease();
  return teleport;
}

QKPObjectAssetTeleport::QKPObjectAssetTeleport(const std::shared_ptr<QKModelObjectTeleport>& model)
    : QKPObjectAssetSensor(model, kKindTeleport), teleportModel_(model) {}

QKPObjectAssetTeleport::~QKPObjectAssetTeleport() { forgetEntering(); }

float QKPObjectAssetTeleport::groupId() const { return teleportModel_ ? teleportModel_->groupId() : 0.0f; }

// For an object that still lives; enteringDestroyed() leaves the listener alone because the object
// itself is going.
void QKPObjectAssetTeleport::forgetEntering() {
  if (enteringObject_ != nullptr) enteringObject_->removeListener(this);
  enteringObject_ = nullptr;
  sent_ = false;
}

void QKPObjectAssetTeleport::enteringDestroyed() {
  setActive(true);
  setState(QKPObject::kStateIdle);
  enteringObject_ = nullptr;
  sent_ = false;
}

void QKPObjectAssetTeleport::onBeginContact(QKPObject* other, b2Contact* /*contact*/, int /*realContact*/) {
  if (!isActive() || !teleportModel_ || teleportModel_->exitOnly()) return;
  if (state() == QKPObject::kStateActive || state() == QKPObject::kStateDestroyed) return;
  if (other == nullptr || (other->objectKind() & kKindCharacter) == 0 || (other->objectKind() & kKindSpawned) != 0) {
    return;
  }
  if (other->state() == QKPObject::kStateDestroyed || other->state() == QKPObject::kStateRemoved) return;
  auto* entering = dynamic_cast<QKPObjectAsset*>(other);
  if (entering == nullptr) return;
  forgetEntering();
  enteringObject_ = entering;
  entering->addListener(kListenerDestroyed, this,
                        [this](QKPObjectAsset* /*self*/, QKPObject* /*other*/) { enteringDestroyed(); });
  requestState(QKPObject::kStateActive);
}

void QKPObjectAssetTeleport::onContactHook(QKPObject* other, b2Contact* /*contact*/) {
  if (other == nullptr || other != enteringObject_) return;
  // Inside the physics step: the portal waits again from its next update.
  forgetEntering();
  requestState(QKPObject::kStateIdle);
}

void QKPObjectAssetTeleport::update(float /*dt*/) {
  if (pendingState() != kNoPendingState) {
    const int state = pendingState();
    // Cleared before setState(), so a request made during the change is kept for the next update.
    requestState(kNoPendingState);
    setState(state);
  }
  // Tries again each update until an exit comes into range.
  if (enteringObject_ != nullptr && !sent_) setState(QKPObject::kStateActive);
}

void QKPObjectAssetTeleport::setState(int state) {
  QKPObjectAsset::setState(state);
  if (this->state() == QKPObject::kStateRemoved) {
    forgetEntering();
    return;
  }
  if (state != QKPObject::kStateActive || enteringObject_ == nullptr || sent_ || !teleportModel_) return;
  auto* field = dynamic_cast<QKPScreenScene*>(QKPScreenManager::getInstance()->gameFieldScreen());
  if (field == nullptr) return;
  field->teleportsWithId(groupId(), group_);
  const float radius = teleportModel_->searchRadius();
  for (QKPObjectAssetTeleport* portal : group_) {
    // Strictly less: with a radius of 200 an exit at 199 counts and one at 200 does not. The loop
    // goes on after a match, so each portal in range gets a transfer.
    if (portal == this || getPosition().distance(portal->getPosition()) >= radius) continue;
    field->queueTransfer(enteringObject_, portal, portal->getPosition(), portal->getRotation());
    // An inactive portal ignores contacts, so the arriving character is not sent straight back.
    portal->setActive(false);
    sent_ = true;
  }
  group_.clear();
  // Without a transfer, a single-use portal is not used up.
  if (!sent_) return;
  if (teleportModel_->deleteInputObject()) {
    QKPObjectAsset* entering = enteringObject_;
    // Off before the removal below, so that it cannot call enteringDestroyed() in the middle of
    // this function.
    entering->removeListener(this);
    enteringObject_ = nullptr;
    entering->setState(QKPObject::kStateRemoved);
    setActive(true);
    setState(QKPObject::kStateIdle);
    sent_ = false;
  }
  if (teleportModel_->singleUse()) setState(QKPObject::kStateRemoved);
}
