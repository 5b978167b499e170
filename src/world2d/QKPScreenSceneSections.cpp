// The game field's level sections: the choice of the next one by distance and cooldown, laying it
// ahead of the camera and creating its objects in batches, linkers, the start characters, the
// objects carried through portals, and the removal of what is left behind.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "app/input/QKPInputController.h"
#include "base/QKDebugLog.h"
#include "engine/director/Director.h"
#include "engine/math/MathHelpers.h"
#include "engine/ui/Menu.h"
#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelLinker.h"
#include "models/QKModelObjectAssetKinds.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelScreenScene.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "package/QKModelController.h"
#include "screens/QKPObjectButton.h"
#include "screens/QKPObjectText.h"
#include "screens/QKPScreenManager.h"
#include "world2d/QKPAssetFactory.h"
#include "world2d/QKPGameFieldCamera.h"
#include "world2d/QKPGameplaySettings.h"
#include "world2d/QKPObjectAsset.h"
#include "world2d/QKPObjectAssetKinds.h"
#include "world2d/QKPObjectGroup.h"
#include "world2d/QKPScreenScene.h"
#include "world2d/QKPScreenSceneInternal.h"
#include "world2d/QKPWorldChanges.h"

using QKPScreenSceneInternal::place;
using QKPScreenSceneInternal::placementOf;

namespace {

constexpr float kHalfPi = 1.57079632679f;
// Limits how far chooseNextSection lowers the cooldowns in one call: a counter of 21 can still
// reach zero, one of 22 cannot.
constexpr int kChooseRounds = 21;

// A null node, or one that is not a QKPObject, gives false, because the cast then yields null.
bool isPowerupRunning(const engine::Node* node) {
  auto* object = dynamic_cast<const QKPObject*>(node);
  return object != nullptr && (object->objectKind() & QKPObject::kKindPowerup) != 0 &&
         object->state() == QKPObject::kStateActive;
}

}  // namespace

// --- Level sections ---

void QKPScreenScene::finishCreationQueue(const char* message) {
  bool done = false;
  while (!done) {
    debugLog("%s", message);
    // True means that the queue was empty or that one section has just been completed, so other
    // records may still be waiting when the loop ends.
    done = processCreationQueue();
  }
}

std::shared_ptr<QKModelLevelSection> QKPScreenScene::sectionWithId(std::uint32_t id) const {
  for (const std::shared_ptr<QKModelLevelSection>& section : levelSections_) {
    if (section->id() == id) return section;
  }
  return {};
}

float QKPScreenScene::addLevelSection(const std::shared_ptr<QKModelLevelSection>& section, float distance) {
  // A missing section has no width, so the caller's laid distance does not advance.
  if (!section) return 0.0f;
  debugLog("add level section: %u", section->id());
  section->placedDistance = distance;
  QKCreationRecord record;
  // The origin is the point reached by going that distance along the game direction: with a
  // direction of (1, 0) and a distance of 800 it is (800, 0). Nothing is created yet;
  // processCreationQueue does that in batches.
  record.origin = gameplaySettings_->directionVector() * distance;
  record.section = section;
  creationQueue_.push_back(std::move(record));
  return section->width();
}

bool QKPScreenScene::startLevel() {
  if (levelSections_.empty()) return false;
  const std::shared_ptr<QKModelLevelSection>& first = levelSections_.front();
  // This has to be set before the queue is worked on, because createSectionObject drops characters
  // whose section is not the current one.
  QKPScreenManager::getInstance()->setCurrentSection(first->id());
  // The width moves the laid distance to where the next section begins: from 0, a section 1000
  // wide leaves it at 1000.
  laidDistance_ += addLevelSection(first, laidDistance_);
  bool done = false;
  while (!done) {
    debugLog("[start] updaing object creation queue");
    done = processCreationQueue();
  }
  return true;
}

std::vector<int> QKPScreenScene::eligibleSectionIndices(float distance, bool respectCooldown) const {
  std::vector<int> indices;
  for (std::size_t i = 0; i < levelSections_.size(); ++i) {
    const QKModelLevelSection& section = *levelSections_[i];
    // These two tests come before the range, so solo does not bring back a muted or an initial
    // section.
    if (section.initSection() || section.muted()) continue;
    // The start belongs to the range and the end does not: with 100 to 500, distance 100 fits and
    // 500 does not. A negative end means no end, and a solo section fits at every distance.
    const bool inRange = (distance >= section.startDistance() && section.endDistance() > distance) ||
                         (distance >= section.startDistance() && section.endDistance() < 0.0f) || section.solo();
    if (!inRange) continue;
    if (respectCooldown && section.cooldownCounter > 0) continue;
    indices.push_back(static_cast<int>(i));
  }
  return indices;
}

void QKPScreenScene::decrementCooldowns() {
  for (const std::shared_ptr<QKModelLevelSection>& section : levelSections_) {
    if (section->cooldownCounter > 0) --section->cooldownCounter;
  }
}

std::shared_ptr<QKModelLevelSection> QKPScreenScene::chooseNextSection(float distance) {
  if (levelSections_.empty()) return {};
  std::vector<int> candidates = eligibleSectionIndices(distance, true);
  // When no section in range is free, the cooldowns are lowered a step at a time until one is.
  // With counters 2 and 5, two rounds free the first and leave the second at 3. The rounds also
  // lower sections that are out of range.
  for (int round = 0; candidates.empty() && round < kChooseRounds; ++round) {
    decrementCooldowns();
    candidates = eligibleSectionIndices(distance, true);
  }
  // With no section in range, lowering cooldowns cannot help, and the result is empty after the
  // last round. addLevelSection accepts that.
  if (candidates.empty()) return {};
  const int pick = candidates[static_cast<std::size_t>(std::rand()) % candidates.size()];
  const std::shared_ptr<QKModelLevelSection>& section = levelSections_[static_cast<std::size_t>(pick)];
  // The chosen section starts its cooldown anew, so it is passed over until later rounds have
  // lowered the counter to zero.
  section->cooldownCounter = section->playCooldown();
  return section;
}

// Creates one batch of the front section's children. Returns true when the queue is empty or a
// section has just been completed, and false when the section needs another call. Objects stay
// inactive and linkers wait until the whole section exists, since a linker may name children from
// different batches.
bool QKPScreenScene::processCreationQueue() {
  if (creationQueue_.empty()) return true;
  QKCreationRecord& record = creationQueue_.front();
  const std::vector<std::shared_ptr<QKModel>>& children = record.section->children();
  const int end = record.nextChild + kCreationBatch;
  bool complete = false;
  for (int i = record.nextChild; i < end; ++i) {
    // Completion is noticed on stepping past the last child. If a batch were 10, a section of 20
    // children would take a third call, which creates nothing and completes it; an empty section
    // completes on its first call.
    if (i >= static_cast<int>(children.size())) {
      complete = true;
      break;
    }
    const std::shared_ptr<QKModel>& child = children[static_cast<std::size_t>(i)];
    // Children that are not objects, such as linkers, leave this null and match no branch below.
    // The exact types are tested before the general object branch, which would otherwise take
    // labels, buttons and groups too.
    auto object = modelCast<QKModelObject>(child);
    if (object && object->hidden()) continue;
    if (auto label = modelCastExact<QKModelObjectLabel>(child)) {
      QKPObjectText* text = QKPObjectText::create(label);
      if (text == nullptr) continue;
      text->setPosition(text->getPosition() + record.origin);
      // The tag carries the model's id, by which the linkers find their nodes once the section is
      // complete.
      text->setTag(static_cast<int>(label->id()));
      camera_->addChild(text, label->zDepth());
      text->update(0.0f);
      record.objects.emplace_back(text);
    } else if (auto buttonModel = modelCastExact<QKModelObjectButton>(child)) {
      QKPObjectButton* button = QKPObjectButton::createFromModel(buttonModel, this);
      if (button == nullptr) continue;
      engine::Menu* menu = engine::Menu::create(buttonModel->blockTouch());
      // With anchor and position at zero the menu adds no offset, so the button's position reads
      // directly in camera coordinates.
      menu->setAnchorPoint(engine::Vec2::ZERO);
      menu->setPosition(engine::Vec2::ZERO);
      menu->setTag(::kButtonMenuTag);
      // Buttons keep their model position: the section origin is not added.
      button->setPosition(buttonModel->stickToEdge() ? buttonModel->positionOnVisibleScreen(0.0f, 0)
                                                     : buttonModel->position(0.0f, 0));
      button->setRotation(buttonModel->rotation(0.0f, 0));
      const engine::Vec2 scale = buttonModel->scale(0.0f, 0);
      button->setScaleX(scale.x);
      button->setScaleY(scale.y);
      button->setAutohideDelay(buttonModel->autohide());
      button->setModel(buttonModel);
      button->update(0.0f);
      menu->addChild(button, 0);
      camera_->addChild(menu, buttonModel->zDepth());
      record.objects.emplace_back(menu);
    } else if (auto groupModel = modelCastExact<QKModelObjectGroup>(child)) {
      QKPObjectGroup* group = QKPObjectGroup::create(groupModel);
      camera_->addChild(group, groupModel->zDepth());
      group->setGameField(camera_);
      record.objects.emplace_back(group);
    } else if (object) {
      QKPObject* made = createSectionObject(object, static_cast<int>(record.section->id()), record.origin, true);
      if (made == nullptr) continue;
      // The object waits inactive so that it does not start moving while the rest of its section
      // is still to be created.
      made->setActive(false);
      record.objects.emplace_back(made);
    }
  }
  if (!complete) {
    // Put the record at the back so that queued sections are filled in turn.
    QKCreationRecord moved = std::move(record);
    moved.nextChild = end;
    // The record variable refers into the queue and is invalid after this erase, which is why its
    // contents were moved out first.
    creationQueue_.erase(creationQueue_.begin());
    creationQueue_.push_back(std::move(moved));
    return false;
  }
  QKCreationRecord done = std::move(record);
  // Here too the record has been moved out before the erase, and the steps below work on that
  // copy's list of nodes and its section.
  creationQueue_.erase(creationQueue_.begin());
  for (const engine::RefPtr<engine::Node>& node : done.objects) {
    // An object that a path captured while the section was built stays with the path, which
    // gives it back its own steering when it lets it go.
    auto* object = dynamic_cast<QKPObject*>(node.get());
    if (object != nullptr && (object->objectKind() & QKPObject::kKindOnPath) == 0) object->setActive(true);
  }
  for (const std::shared_ptr<QKModel>& child : done.section->children()) {
    auto linker = modelCastExact<QKModelLinker>(child);
    // A linker lacking either end connects nothing.
    if (!linker || !linker->objectA() || !linker->objectB()) continue;
    auto lastWithTag = [&done](const std::shared_ptr<QKModelObject>& model) -> engine::Node* {
      const int tag = static_cast<int>(model->id());
      // The search runs from the newest node backwards, so if two nodes share a tag the one
      // created last is taken.
      for (auto it = done.objects.rbegin(); it != done.objects.rend(); ++it) {
        if ((*it)->getTag() == tag) return it->get();
      }
      return nullptr;
    };
    engine::Node* a = lastWithTag(linker->objectA());
    engine::Node* b = lastWithTag(linker->objectB());
    if (a != nullptr && b != nullptr) {
      connectLinker(linker, a, b, true);
    } else if (a == nullptr && b != nullptr && modelCastExact<QKModelObjectAssetPowerup>(linker->objectA())) {
      // A power-up end without a node may be one that createSectionObject left out as already
      // reached or taken. What was linked to it goes as well, so that it does not stay behind
      // alone.
      camera_->removeChild(b, true);
    }
  }
  return true;
}

// Joins two nodes in one of two ways: B becomes a child of A and moves with it, or both bodies are
// held by a revolute joint that may have a motor. Texts, velocity-driven assets and objects with
// the spawn flag ride; other pairs need a body on both sides.
void QKPScreenScene::connectLinker(const std::shared_ptr<QKModelLinker>& linker, engine::Node* a, engine::Node* b,
                                   bool log) {
  if (a == b) {
    // A body cannot be jointed to itself, and an object cannot ride on itself.
    debugLog("Linker \"%s\": \"Object A\" and \"Object B\" are the same object; skipped", linker->name().c_str());
    return;
  }
  auto* assetB = dynamic_cast<QKPObjectAsset*>(b);
  auto* objectB = dynamic_cast<QKPObject*>(b);
  const bool textB = dynamic_cast<QKPObjectText*>(b) != nullptr;
  if (textB || (assetB != nullptr && assetB->isVelocityDriven()) || (objectB != nullptr && objectB->isSpawnFlagSet())) {
    // B rides on A and keeps its look.
    const engine::Mat4 relative = a->getWorldToNodeTransform() * b->getNodeToWorldTransform();
    // Removal may drop the last reference to B, so this one keeps it alive until A has taken it as
    // a child.
    engine::RefPtr<engine::Node> keep(b);
    b->removeFromParentAndCleanup(false);
    // B's own placement is reset because the additional transform now carries all of it; left as
    // it was, the offset would count twice.
    b->setPosition(engine::Vec2::ZERO);
    b->setRotation(0.0f);
    b->setScale(1.0f);
    a->addChild(b);
    b->setAdditionalTransform(relative);
    if (!textB && assetB != nullptr) assetB->setFollowsParent(true);
    return;
  }
  auto* assetA = dynamic_cast<QKPObjectAsset*>(a);
  // The joint needs two bodies, so one that is lacking is created now. If either end still has
  // none, or is not an asset, the method returns without a joint.
  if (assetA != nullptr && assetA->body() == nullptr) assetA->createBody(world_.get(), false);
  if (assetB != nullptr && assetB->body() == nullptr) assetB->createBody(world_.get(), false);
  if (assetA == nullptr || assetB == nullptr || assetA->body() == nullptr || assetB->body() == nullptr) return;
  b2RevoluteJointDef definition;
  // The pivot is B's position, scaled from scene units to the physics world's units. Box2D keeps
  // the anchor relative to each body, so both have to be in their final places by now.
  const engine::Vec2& anchor = b->getPosition();
  definition.Initialize(assetA->body(), assetB->body(),
                        b2Vec2(anchor.x * QKPObjectAsset::kWorldScale, anchor.y * QKPObjectAsset::kWorldScale));
  auto* joint = static_cast<b2RevoluteJoint*>(world_->CreateJoint(&definition));
  joint->SetMaxMotorTorque(linker->torque());
  if (linker->buttonActivated()) {
    // The motor is on but no speed is set here, so it holds the joint still within its torque. The
    // joint is handed to the input controller together with its linker.
    joint->EnableMotor(true);
    inputController_->addLinkerMotor(joint, linker);
  } else {
    // A speed of zero turns the motor off and lets the joint swing freely; an enabled motor at
    // zero would brake it.
    joint->EnableMotor(linker->speed() != 0.0f);
    // Box2D counts positive speeds as counterclockwise, so a linker speed of 2 becomes -2 and
    // turns B clockwise relative to A.
    joint->SetMotorSpeed(-linker->speed());
  }
  if (log) debugLog("Created motor at: %f %f", static_cast<double>(anchor.x), static_cast<double>(anchor.y));
}

// Builds the object, shifts it by the section's origin, adds it to the camera and gives it a body.
// Null means that nothing was placed, which callers have to allow for. With checkStartSection set,
// a character from a section other than the current one is dropped.
QKPObject* QKPScreenScene::createSectionObject(const std::shared_ptr<QKModelObject>& child, int sectionId,
                                               const engine::Vec2& offset, bool checkStartSection) {
  QKPObject* object = createObjectFromModel(child);
  if (object == nullptr) return nullptr;
  if (checkStartSection && (object->objectKind() & QKPObject::kKindCharacter) != 0 &&
      static_cast<std::uint32_t>(sectionId) != QKPScreenManager::getInstance()->currentSection()) {
    // Characters only appear in the start section.
    object->setState(QKPObject::kStateRemoved);
    // The input controller must not go on counting the dropped character: spawnStartCharacters
    // creates none while that list has entries.
    if (auto* asset = dynamic_cast<QKPObjectAsset*>(object)) inputController_->removeCharacter(asset);
    return nullptr;
  }
  // connectLinker reads this flag later to decide whether the object rides on another or gets a
  // joint.
  object->setSpawnFlag(child->hasSpawner());
  auto* asset = dynamic_cast<QKPObjectAsset*>(object);
  if (asset != nullptr) asset->setSection(sectionId);
  // The shift comes before the checkpoint test below, which compares placed positions: a model at
  // (50, 0) in a section at (800, 0) is compared as (850, 0).
  object->setPosition(object->getPosition() + offset);
  object->setTag(static_cast<int>(child->id()));
  if (auto powerup = modelCastExact<QKModelObjectAssetPowerup>(object->model())) {
    const QKCheckpointRecord* checkpoint = currentCheckpoint();
    if (checkpoint != nullptr && powerup->assetPowerupType() == "kPowerupCheckpoint" &&
        object->getPosition().equals(checkpoint->position)) {
      // A checkpoint that was reached is not offered again. The object is autoreleased: it is
      // dropped, not released again.
      return nullptr;
    }
    // Nor is a power-up taken before it, whose rewards its scores hold: drawn again, it would be
    // there to be taken a second time.
    if (checkpoint != nullptr && checkpoint->position != engine::Vec2::ZERO &&
        checkpoint->paidBefore(child->id(), offset)) {
      return nullptr;
    }
    // The origin is kept with the asset because the model alone does not tell which laying of the
    // section it came from; processTransfers passes it on to the carried copy.
    if (asset != nullptr) asset->setSectionOrigin(offset);
  }
  camera_->addChild(object, child->zDepth());
  object->setGameField(camera_);
  // The body is created once position, parent and game field are set, as it has to start where the
  // object stands.
  if (asset != nullptr) asset->createBody(world_.get(), true);
  object->update(0.0f);
  if (auto* mirror = dynamic_cast<QKPObjectAssetMirror*>(object)) {
    mirrors_.push_back(object);
    // The callback captures this scene, so it may run only while the scene exists.
    mirror->setForget([this](QKPObject* gone) { forgetMirror(gone); });
  }
  return object;
}

void QKPScreenScene::spawnStartCharacters(int sectionId) {
  // Characters that are already there are kept, so a second call does not double them.
  if (!inputController_->characters().empty()) return;
  std::shared_ptr<QKModelLevelSection> section;
  // The search covers the sections of all screens, since what is needed is the screen that owns
  // the section with this id.
  for (const auto& candidate : QKModelController::getInstance()->getModels<QKModelLevelSection>()) {
    if (static_cast<int>(candidate->id()) == sectionId) {
      section = candidate;
      break;
    }
  }
  if (!section) return;
  std::shared_ptr<QKModelScreenScene> screen = section->firstParentOfType<QKModelScreenScene>();
  if (!screen) return;
  for (const auto& initSection : QKModelController::getInstance()->getModels<QKModelLevelSection>()) {
    // Start characters come from the initial sections of that same screen; those of other screens
    // are passed over.
    if (!initSection->initSection() || !screen->hasChild(initSection.get(), false)) continue;
    for (const std::shared_ptr<QKModel>& child : initSection->children()) {
      auto character = modelCastExact<QKModelObjectAssetCharacter>(child);
      if (!character || character->hidden()) continue;
      // The section check is off because these characters belong to an initial section, whose id
      // need not be the current one. The zero offset keeps them at their model positions.
      createSectionObject(character, static_cast<int>(initSection->id()), engine::Vec2::ZERO, false);
    }
  }
}

// Marks an object as removed once it lies wholly beyond the region around the camera, at either
// side or behind. The front edge is not tested, so what is laid ahead stays however far away it
// is. Margins and window size give the region, which is turned to the game direction and compared
// with the object's box.
void QKPScreenScene::checkDeletion(QKPObject* object) {
  const int kind = object->objectKind();
  if ((kind & (QKPObject::kKindBackground | QKPObject::kKindText | QKPObject::kKindGroup)) != 0) return;
  // A living character is kept wherever it is; one that has been destroyed is treated like other
  // objects.
  if ((kind & QKPObject::kKindCharacter) != 0 && object->state() != QKPObject::kStateDestroyed) return;
  if (object->state() == QKPObject::kStateRemoved || isPowerupRunning(object)) return;
  // A power-up still at work may hang as a child on the object that took it, and would go with it.
  // Direct children are looked at, not deeper ones.
  for (engine::Node* child : object->getChildren()) {
    if (isPowerupRunning(child)) return;
  }
  const float s = -(sceneModel_ ? sceneModel_->gameDirection() : 0.0f) * engine::kRadiansPerDegree;
  const engine::Size window = engine::Director::getInstance()->getWinSize();
  const engine::Vec2 centre(window.width / 2.0f, window.height / 2.0f);
  float sides = gameplaySettings_->sidesMargin();
  float back = gameplaySettings_->backMargin();
  // A margin of -1 switches that edge's test off. The substitute values below still matter,
  // because they set the corners between which the other edges run.
  const bool sidesOn = sides != -1.0f;
  const bool backOn = back != -1.0f;
  if (!sidesOn) sides = 550.0f;
  if (!backOn) back = 300.0f;
  // Half extents from the window's centre: a window 800 by 600 with margins 300 behind and 550 at
  // the sides gives 700 and 850, so x runs from -300 to 1100 and y from -550 to 1150.
  const float x = back + window.width / 2.0f;
  const float y = sides + window.height / 2.0f;
  engine::Vec2 corners[4] = {{centre.x + x, centre.y - y},
                             {centre.x - x, centre.y - y},
                             {centre.x - x, centre.y + y},
                             {centre.x + x, centre.y + y}};
  float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
  for (engine::Vec2& corner : corners) {
    // The rectangle is turned, its upright bounds are taken, and those bounds are turned again
    // below. With direction 0 both turns leave it as it was.
    corner = corner.rotateByAngle(centre, s);
    minX = std::min(minX, corner.x);
    minY = std::min(minY, corner.y);
    maxX = std::max(maxX, corner.x);
    maxY = std::max(maxY, corner.y);
  }
  // The order matters to the loop below: corners 0 to 1 and 2 to 3 are the two sides, and 1 to 2
  // is the back.
  corners[0] = engine::Vec2(maxX, minY);
  corners[1] = engine::Vec2(minX, minY);
  corners[2] = engine::Vec2(minX, maxY);
  corners[3] = engine::Vec2(maxX, maxY);
  const engine::Vec2& cameraPosition = camera_->getPosition();
  // Subtracting the camera's position turns window coordinates into those of the camera's
  // children: with the camera at (-500, 0), a back edge at x = -300 lies at x = 200.
  for (engine::Vec2& corner : corners) corner = corner.rotateByAngle(centre, s) - cameraPosition;

  const engine::Rect box = object->activationRect();
  const engine::Vec2 middle(box.getMidX(), box.getMidY());
  for (int i = 0; i < 3; ++i) {
    if (!(i == 1 ? backOn : sidesOn)) continue;
    // Points outward through the tested edge. With direction 0 the three passes give down, left
    // and up, so a is the middle of the box's outer side and b that of its inner side.
    const float theta = s - kHalfPi - static_cast<float>(i) * kHalfPi;
    const engine::Vec2 o(std::cos(theta) * box.size.width / 2.0f, std::sin(theta) * box.size.height / 2.0f);
    const engine::Vec2 a = middle + o;
    const engine::Vec2 b = middle - o;
    float along = 0.0f;
    float across = 0.0f;
    // The value along is 0 at a and 1 at b, so above 1 even the inner side is past the edge. For
    // an edge at y = -550, a box 100 high centred at -650 gives 1.5 and goes; centred at -580 it
    // gives 0.8 and stays. The value across is not used, so the edge counts as an endless line.
    if (engine::Vec2::isLineIntersect(a, b, corners[i], corners[i + 1], &along, &across) && along > 1.0f) {
      object->setState(QKPObject::kStateRemoved);
      return;
    }
  }
}

// --- Transfers ---

void QKPScreenScene::queueTransfer(QKPObject* object, engine::Node* teleport, const engine::Vec2& position,
                                   float rotation) {
  if (object == nullptr) return;
  QKTransferRecord record;
  record.object = object;
  if (b2Body* body = object->body()) {
    // Motion is recorded now because the new object is made later, in processTransfers, when the
    // old body may have changed. An object without a body leaves the record's defaults.
    record.linearDamping = body->GetLinearDamping();
    const b2Vec2& velocity = body->GetLinearVelocity();
    record.linearVelocity = engine::Vec2(velocity.x, velocity.y);
  }
  record.teleport = teleport;
  record.position = position;
  record.rotation = rotation;
  transferQueue_.push_back(std::move(record));
}

void QKPScreenScene::processTransfers() {
  if (transferQueue_.empty()) return;
  std::vector<QKTransferRecord> queue;
  // The queue is emptied by the swap, so a transfer queued while these are handled waits for the
  // next call and does not disturb the loop.
  queue.swap(transferQueue_);
  for (QKTransferRecord& record : queue) {
    const std::shared_ptr<QKModelObject> model = record.object->model();
    QKPObject* made = createTransferredObject(model, record.teleport, record.position, record.rotation);
    if (made == nullptr) continue;
    if (b2Body* body = made->body()) {
      // The new body starts with its own values, so the damping and speed the object had on
      // entering the portal are put back.
      body->SetLinearDamping(record.linearDamping);
      QKPWorldChanges::setVelocity(body, b2Vec2(record.linearVelocity.x, record.linearVelocity.y));
    }
    // The tag is copied so that the new object is found under the same id as the old one.
    made->setTag(record.object->getTag());
    made->copyComponentStates(*record.object);
    // One laid from a level section is still that section's where it is carried: paid there, a
    // checkpoint keeps it as paid, and a rebuild at the checkpoint does not lay it again.
    const auto* laid = dynamic_cast<const QKPObjectAsset*>(record.object.get());
    if (auto* carried = dynamic_cast<QKPObjectAsset*>(made); carried != nullptr && laid != nullptr) {
      if (laid->sectionOrigin()) carried->setSectionOrigin(*laid->sectionOrigin());
    }
    // The objects linked to the model come along, placed relative to the new object.
    std::map<const QKModel*, engine::Node*> objects{{model.get(), made}};
    // How far the object now stands from its model position. A model at (50, 0) placed at (900,
    // 100) gives (850, 100), which the linked objects are moved by to keep their arrangement.
    const engine::Vec2 shift = made->getPosition() - model->position(0.0f, 0);
    for (const std::shared_ptr<QKModelLinker>& linker : linkersOfObject(model)) {
      if (!linker->objectA() || !linker->objectB()) continue;
      for (const std::shared_ptr<QKModelObject>& end : {linker->objectA(), linker->objectB()}) {
        // The map already holds the carried object, and an end shared by several linkers is
        // entered once, so neither is created again.
        if (objects.count(end.get()) != 0) continue;
        if (auto label = modelCastExact<QKModelObjectLabel>(end)) {
          QKPObjectText* text = QKPObjectText::create(label);
          if (text == nullptr) continue;
          text->setPosition(label->position(0.0f, 0) + shift);
          text->setTag(static_cast<int>(label->id()));
          camera_->addChild(text, label->zDepth());
          text->update(0.0f);
          objects[end.get()] = text;
        } else if (QKPObject* linked = createSectionObject(end, 0, shift, true)) {
          // Kept inactive until the linker has joined it, so that it does not move off before the
          // joint exists.
          linked->setActive(false);
          objects[end.get()] = linked;
        }
      }
      auto a = objects.find(linker->objectA().get());
      auto b = objects.find(linker->objectB().get());
      // An end that could not be created, such as a character dropped by the section check, leaves
      // its linker unconnected.
      if (a == objects.end() || b == objects.end()) continue;
      connectLinker(linker, a->second, b->second, false);
      for (engine::Node* node : {a->second, b->second}) {
        if (auto* object = dynamic_cast<QKPObject*>(node)) object->setActive(true);
      }
    }
  }
}

QKPObject* QKPScreenScene::createTransferredObject(const std::shared_ptr<QKModelObject>& model, engine::Node* teleport,
                                                   const engine::Vec2& position, float rotation) {
  QKPObject* object = createObjectFromModel(model);
  if (object == nullptr) return nullptr;
  // Clearing the model position lets the portal decide where the object appears; its rotation and
  // scale still enter the product below.
  object->setPosition(engine::Vec2::ZERO);
  camera_->addChild(object, model->zDepth());
  if (teleport != nullptr) {
    // The portal's transform is applied to the object's own, so with a portal at (300, 200) the
    // object lands there, turned with it. Passing false makes both scales come out as positive
    // lengths.
    place(object, placementOf(teleport->getNodeToParentTransform() * object->getNodeToParentTransform(), false));
  } else {
    object->setPosition(position);
    object->setRotation(rotation);
  }
  object->setSpawnFlag(model->hasSpawner());
  object->setGameField(camera_);
  auto* asset = dynamic_cast<QKPObjectAsset*>(object);
  if (asset != nullptr) asset->createBody(world_.get(), true);
  // A character without a body cannot take part in the physics world, so it is withdrawn from the
  // input controller and the camera, and the caller gets null.
  if ((object->objectKind() & QKPObject::kKindCharacter) != 0 && object->body() == nullptr) {
    object->setState(QKPObject::kStateRemoved);
    if (asset != nullptr) inputController_->removeCharacter(asset);
    camera_->removeChild(object, true);
    return nullptr;
  }
  object->update(0.0f);
  return object;
}

void QKPScreenScene::teleportsWithId(float id, std::vector<QKPObjectAssetTeleport*>& portals) const {
  // The list is cleared before the camera is checked, so a caller reusing it does not see portals
  // from an earlier search.
  portals.clear();
  if (camera_ == nullptr) return;
  for (engine::Node* child : camera_->getChildren()) {
    auto* portal = dynamic_cast<QKPObjectAssetTeleport*>(child);
    // Portals belong together when their group ids are exactly equal, and the portal one starts
    // from is in the list too if it hangs directly on the camera. The pointers are plain ones and
    // hold no reference.
    if (portal != nullptr && (portal->objectKind() & QKPObject::kKindTeleport) != 0 && portal->groupId() == id) {
      portals.push_back(portal);
    }
  }
}
