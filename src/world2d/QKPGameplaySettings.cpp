/*
 * Holds one shared set of tuning values that the world code reads through plain getters. The
 * constructor copies the defaults, then applySceneSettings and applyCharacterSettings overwrite
 * two separate groups of fields, so neither undoes the other. A single table of keys and member
 * pointers drives both pushSnapshot and popSnapshot, which write the listed fields to a dictionary
 * as text and read them back. A depth counter lets overlapping pushes share that one dictionary,
 * so each push needs its own pop.
 */
#include "world2d/QKPGameplaySettings.h"

#include <string>
#include <variant>

#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "engine/math/MathUtil.h"
#include "model/QKFarValues.h"
#include "models/QKLegacyGameplay.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelScreenScene.h"
#include "models/components/QKModelCharacterComponents.h"

namespace {

// A static inside a function is built on the first call, so the slot is ready however early
// another source file's initializer asks for it.
std::unique_ptr<QKPGameplaySettings>& instanceSlot() {
  static std::unique_ptr<QKPGameplaySettings> instance;
  return instance;
}

// Merges several lambdas into one callable, so that std::visit picks the one matching the type
// held. A variant type without a matching lambda fails to compile.
template <class... Readers>
struct Overloaded : Readers... {
  using Readers::operator()...;
};
// Spelled out for compilers without C++20's deduction for aggregates (clang 14).
template <class... Readers>
Overloaded(Readers...) -> Overloaded<Readers...>;

}  // namespace

struct QKPGameplaySettings::SnapshotEntry {
  // The key only has to match between push and pop, but it must be unique: two entries sharing one
  // would both be restored from the text written last.
  const char* key;
  // A member pointer names a field without binding it to an object, so one static table still fits
  // after the instance is rebuilt.
  std::variant<engine::Vec2 QKPGameplaySettings::*, float QKPGameplaySettings::*, bool QKPGameplaySettings::*> field;
};

namespace {
// A gameplay power-up's model reaches the settings through the models' seam.
[[maybe_unused]] const bool kInstalled = (QKGameplaySettingsTarget::install([]() -> QKGameplaySettingsTarget* {
                                            return QKPGameplaySettings::getInstance();
                                          }),
                                          true);
}  // namespace

QKPGameplaySettings* QKPGameplaySettings::getInstance() {
  std::unique_ptr<QKPGameplaySettings>& slot = instanceSlot();
  if (!slot) slot.reset(new QKPGameplaySettings());
  return slot.get();
}

// Open snapshots go with the object, and pointers handed out earlier become invalid. Calling it
// before any getInstance does nothing.
void QKPGameplaySettings::destroyInstance() { instanceSlot().reset(); }

// The RefPtr holds its own reference, so the dictionary lives as long as the settings do.
QKPGameplaySettings::QKPGameplaySettings() : snapshot_(engine::__Dictionary::create()) {
  std::shared_ptr<QKModelGeneralSettings> settings = QKModelGeneralSettings::getInstance();
  const QKLegacyGameplay& defaults = settings->legacyGameplay();
  gravity_ = defaults.gravity;
  moveSpeed_ = defaults.moveSpeed;
  bounceForce_ = defaults.bounceForce;
  upForce_ = defaults.jump;
  upForceDuration_ = defaults.jumpTimeout;
  upForceCounter_ = defaults.jumpCounter;
  groundThreshold_ = defaults.jumpGroundThreshold;
  leftLeanForce_ = defaults.leftLeanForce;
  rightLeanForce_ = defaults.rightLeanForce;
  simulationTimeScale_ = defaults.simulationTimeScale;
  friction_ = defaults.friction;
  characterFriction_ = defaults.characterFriction;
  // The general settings keep the velocity drag; the world applies 1 minus it.
  velocityScale_ = 1.0f - defaults.velocityScale;
  rotationScale_ = defaults.rotationScale;
  restitution_ = defaults.restitution;
  platformFriction_ = defaults.platformFriction;
  scoreMultiplier_ = defaults.scoreMultiplier;
  upForceFromGround_ = defaults.jumpFromGround;
  directMovement_ = defaults.fixedPosition;
  forcedMovement_ = defaults.forcedMovement;
  fixedRotation_ = defaults.fixedRotation;
  imageDirection_ = defaults.autoImageDirection;
  gameSpeedMin_ = defaults.gameSpeedMin;
  gameSpeedMax_ = defaults.gameSpeedMax;
  // Neither apply method nor a snapshot touches the current speed; after this it changes only
  // through setCurrentSpeed.
  currentSpeed_ = defaults.gameSpeedCurrent;
  gameSpeedIncrease_ = defaults.gameSpeedIncrease;
  gameplayAngleDirection_ = settings->gameAngleDirection();
  sidesMargin_ = defaults.sidesDeletionThreshold;
  backMargin_ = defaults.backDeletionThreshold;
}

// Defined here because the header only declares the dictionary class, and releasing it needs the
// full type.
QKPGameplaySettings::~QKPGameplaySettings() = default;

const std::vector<QKPGameplaySettings::SnapshotEntry>& QKPGameplaySettings::snapshotEntries() {
  using S = QKPGameplaySettings;
  // A new field must be listed here to be saved and restored. One that is absent, such as
  // currentSpeed_ or the two margins, keeps its present value through a pop.
  static const std::vector<SnapshotEntry> entries = {
      {"moveSpeed", &S::moveSpeed_},
      {"gravity", &S::gravity_},
      {"upForce", &S::upForce_},
      {"upForceCounter", &S::upForceCounter_},
      {"upForceDuration", &S::upForceDuration_},
      {"upForceFromGround", &S::upForceFromGround_},
      {"rightLeanForce", &S::rightLeanForce_},
      {"leftLeanForce", &S::leftLeanForce_},
      {"gameSpeedMin", &S::gameSpeedMin_},
      {"gameSpeedMax", &S::gameSpeedMax_},
      {"gameSpeedIncrease", &S::gameSpeedIncrease_},
      {"friction", &S::friction_},
      {"simulationTimeScale", &S::simulationTimeScale_},
      {"velocityScale", &S::velocityScale_},
      {"rotationScale", &S::rotationScale_},
      {"bounceForce", &S::bounceForce_},
      {"restitution", &S::restitution_},
      {"scoreMultiplier", &S::scoreMultiplier_},
      {"characterFriction", &S::characterFriction_},
      {"platformFriction", &S::platformFriction_},
      {"gameplayAngleDirection", &S::gameplayAngleDirection_},
      {"fixedRotation", &S::fixedRotation_},
  };
  return entries;
}

void QKPGameplaySettings::pushSnapshot() {
  // Only the step from 0 to 1 saves. A second push would otherwise store values the first power-up
  // had already changed and take them for the originals.
  if (++snapshotDepth_ != 1) return;
  for (const SnapshotEntry& entry : snapshotEntries()) {
    engine::__String* text =
        std::visit(Overloaded{[this](engine::Vec2 QKPGameplaySettings::*vector) {
                                const engine::Vec2& value = this->*vector;
                                // Vectors keep three decimals, so 1.23456 comes back as 1.235. The
                                // braces and comma are the form pointValue reads.
                                return engine::__String::createWithFormat("{%.3f,%.3f}", static_cast<double>(value.x),
                                                                          static_cast<double>(value.y));
                              },
                              [this](float QKPGameplaySettings::*number) {
                                return engine::__String::createWithFormat("%f", static_cast<double>(this->*number));
                              },
                              [this](bool QKPGameplaySettings::*flag) {
                                return engine::__String::createWithFormat("%d", this->*flag ? 1 : 0);
                              }},
                   entry.field);
    // An entry left from an earlier snapshot under the same key is replaced.
    snapshot_->setObject(text, entry.key);
  }
}

void QKPGameplaySettings::popSnapshot() {
  // Without this test a stray pop would take the depth to -1; the next push would then reach 0
  // instead of 1 and save nothing.
  if (snapshotDepth_ == 0) return;
  // Two pushes and two pops give depths 1, 2, 1, 0, and the values return at the 0. Whatever was
  // set on a listed field in between is lost.
  if (--snapshotDepth_ != 0) return;
  for (const SnapshotEntry& entry : snapshotEntries()) {
    // The text is there for each key, because the depth can only be above zero after a push that
    // wrote the whole table.
    const engine::__String* text = snapshot_->valueForKey(entry.key);
    std::visit(
        Overloaded{[this, text](engine::Vec2 QKPGameplaySettings::*vector) { this->*vector = text->pointValue(); },
                   [this, text](float QKPGameplaySettings::*number) { this->*number = text->floatValue(); },
                   [this, text](bool QKPGameplaySettings::*flag) { this->*flag = text->boolValue(); }},
        entry.field);
  }
}

void QKPGameplaySettings::applySceneSettings(const std::shared_ptr<QKModelScreenScene>& screen) {
  // The values go straight into the fields. If a push is still open, its last pop puts the older
  // values back over these, except the margins, unless resetSnapshotDepth has cleared the count.
  if (!screen) return;
  // Box2D's world takes the gravity: one beyond what it holds keeps the gravity there is.
  const engine::Vec2 gravity = screen->gravity();
  if (modelWithinWorld(*screen, "gravity", gravity.x, gravity.y)) gravity_ = gravity;
  simulationTimeScale_ = screen->timeWarp();
  gameSpeedMin_ = screen->effectiveGameSpeedMin();
  gameSpeedMax_ = screen->effectiveGameSpeedMax();
  gameSpeedIncrease_ = screen->effectiveSpeedIncrease();
  friction_ = screen->friction();
  // Unlike the general settings' default, the screen's drag is the scale itself.
  velocityScale_ = screen->velocityDrag();
  restitution_ = screen->bounce();
  scoreMultiplier_ = screen->scoreMultiplier();
  gameplayAngleDirection_ = screen->gameDirection();
  sidesMargin_ = screen->effectiveSidesDeletionThreshold();
  backMargin_ = screen->effectiveBackDeletionThreshold();
}

void QKPGameplaySettings::applyCharacterSettings(
    const std::shared_ptr<QKModelComponentCharacterGameplaySettings>& character) {
  // There is one set of values for the whole world, so when several characters are built the last
  // call decides for all of them.
  if (!character) return;
  moveSpeed_ = character->maxSpeed();
  bounceForce_ = character->bounceForce();
  upForce_ = character->jumpForce();
  upForceDuration_ = character->jumpTimeout();
  upForceCounter_ = character->jumpCounter();
  groundThreshold_ = character->groundThreshold();
  leftLeanForce_ = character->leftLeanForce();
  rightLeanForce_ = character->rightLeanForce();
  // Both drags, this one and the rotation drag below, are taken as they stand, without the 1-minus
  // step the constructor applies to the velocity default.
  characterFriction_ = character->airDrag();
  rotationScale_ = character->rotationDrag();
  platformFriction_ = character->platformFriction();
  upForceFromGround_ = character->jumpFromGround();
  directMovement_ = character->directMovement();
  forcedMovement_ = character->forcedMovement();
  fixedRotation_ = character->fixedRotation();
  imageDirection_ = character->imageDirection();
}

engine::Vec2 QKPGameplaySettings::directionVector() const {
  // The minus sign makes positive angles turn clockwise with y pointing up: 0 degrees gives (1, 0)
  // and 90 degrees gives (0, -1), straight down.
  return engine::Vec2::forAngle(engine::degreesToRadians(-gameplayAngleDirection_));
}
