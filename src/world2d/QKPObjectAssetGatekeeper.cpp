/*
 * Turns characters' touches into state requests, either to remove the character or to leave the
 * screen. Both triggers build their bodies through the shared sensor base, and their contacts then
 * arrive in onBeginContact. The gatekeeper counts and acts on the other object; the screen jump
 * acts on itself, requesting a state whose handling in setState performs the jump.
 */
#include "world2d/QKPObjectAssetGatekeeper.h"

#include <utility>

#include "base/QKDebugLog.h"
#include "models/QKModelMotionObjects.h"
#include "models/QKModelWorldObjects.h"
#include "screens/QKPScreenManager.h"
#include "world2d/QKPObjectAssetCharacter.h"
#include "world2d/QKPObjectAssetLogic.h"
#include "world2d/QKPScreenScene.h"

// --- Sensor ---

QKPObjectAssetSensor::QKPObjectAssetSensor(std::shared_ptr<QKModelObjectAsset> model, int kind)
    : QKPObjectAsset(std::move(model)) {
  setObjectKind(kind);
  setCollides(1);
}

// The base call comes first because makeSensorBody works on the body_ it leaves behind; a null
// body_ is skipped there.
void QKPObjectAssetSensor::createBody(b2World* world, bool allowSkip) {
  QKPObjectAsset::createBody(world, allowSkip);
  QKPObjectAssetLogic::makeSensorBody(body_);
}

// --- Gatekeeper ---

QKPObjectAssetGatekeeper* QKPObjectAssetGatekeeper::create(const std::shared_ptr<QKModelObjectGatekeeper>& model) {
  auto* gatekeeper = new QKPObjectAssetGatekeeper(model);
  gatekeeper->init();
  gatekeeper->autorelease();
  return gatekeeper;
}

QKPObjectAssetGatekeeper::QKPObjectAssetGatekeeper(const std::shared_ptr<QKModelObjectGatekeeper>& model)
    : QKPObjectAssetSensor(model, kKindLogic), gatekeeperModel_(model) {}

void QKPObjectAssetGatekeeper::onBeginContact(QKPObject* other, b2Contact* /*contact*/, int /*realContact*/) {
  debugLog("gatekeeper begin contact");
  if (other == nullptr || (other->objectKind() & kKindCharacter) == 0) return;
  ++passCount_;
  const float allowed = gatekeeperModel_ ? gatekeeperModel_->passedAmount() : 0.0f;
  // The count is not reset, so with an amount of 2, touches 1 and 2 pass, and the third and each
  // later one remove the character. Without a model the amount is 0 and the first touch removes.
  if (static_cast<float>(passCount_) > allowed) other->requestState(QKPObject::kStateRemoved);
}

// --- Screen jump ---

QKPObjectAssetScreenJump* QKPObjectAssetScreenJump::create(const std::shared_ptr<QKModelObjectScreenJump>& model) {
  auto* jump = new QKPObjectAssetScreenJump(model);
  jump->init();
  jump->autorelease();
  return jump;
}

QKPObjectAssetScreenJump::QKPObjectAssetScreenJump(const std::shared_ptr<QKModelObjectScreenJump>& model)
    : QKPObjectAssetSensor(model, kKindLogic), jumpModel_(model) {}

void QKPObjectAssetScreenJump::onBeginContact(QKPObject* other, b2Contact* /*contact*/, int /*realContact*/) {
  auto* character = dynamic_cast<QKPObjectAssetCharacter*>(other);
  if (character == nullptr || character->state() == QKPObject::kStateDestroyed ||
      character->state() == QKPObject::kStateRemoved)
    return;
  // Requested rather than set directly, which keeps the screen change out of the contact callback.
  requestState(QKPObject::kStateActive);
}

void QKPObjectAssetScreenJump::setState(int state) {
  QKPObjectAsset::setState(state);
  if (state != QKPObject::kStateActive || !jumpModel_) return;
  if (auto* field = dynamic_cast<QKPScreenScene*>(QKPScreenManager::getInstance()->gameFieldScreen())) {
    field->jumpToScreen(jumpModel_->name(), jumpModel_->pauseCurrentWorld(), jumpModel_->function() != kCheckpointJump,
                        1);
  }
  // Back to idle, so that a later touch can request the active state again.
  requestState(QKPObject::kStateIdle);
}
