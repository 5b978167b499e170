/*
 * Keeps the game field of a 2D world in step with its children and answers questions about it
 * across its level sections. Child notifications maintain the section list and the two component
 * pointers, and the effective getters read those pointers on every call, so a component swap takes
 * effect at once. After a connections pass the pointers are chosen again from the child list.
 * After a deep copy the object groups are rewired to share characters, which needs the cloned
 * sections to be in place already.
 */
#include "models/QKModelScreenScene.h"

#include <algorithm>

#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelObjectAssetKinds.h"
#include "models/components/QKModelCharacterComponents.h"
#include "package/QKModelController.h"

void QKBaseModelScreenScene::unpackConnections(const QKPackedMap& map) {
  QKModelScreen::unpackConnections(map);
  // Has to wait until the base pass has set up the children. childAdded lets a later component
  // replace an earlier one, so with A before B it would leave B effective, while this search
  // settles on A.
  findEffectiveComponents();
}

void QKBaseModelScreenScene::initConnectionsWithDictionary(const engine::__Dictionary* dictionary) {
  QKModelScreen::initConnectionsWithDictionary(dictionary);
  findEffectiveComponents();
}

void QKBaseModelScreenScene::copyChildrenFrom(const std::shared_ptr<QKModel>& source, bool deep, bool registerClones,
                                              bool silent) {
  QKModelScreen::copyChildrenFrom(source, deep, registerClones, silent);
  // Runs last because it walks the cloned sections, groups and characters; a shallow copy skips
  // it.
  if (deep) shareInitSectionCharacters();
}

void QKBaseModelScreenScene::childAdded(const std::shared_ptr<QKModel>& child) {
  QKModelScreen::childAdded(child);
  levelSectionModels_.childAdded(child);
  if (std::shared_ptr<QKModelComponentForcedMovement> forced = modelCastExact<QKModelComponentForcedMovement>(child)) {
    forcedMovementModel_ = std::move(forced);
  } else if (std::shared_ptr<QKModelComponentDeletionThreshold> threshold =
                 modelCastExact<QKModelComponentDeletionThreshold>(child)) {
    deletionThresholdModel_ = std::move(threshold);
  }
}

void QKBaseModelScreenScene::childRemoved(const std::shared_ptr<QKModel>& child) {
  QKModelScreen::childRemoved(child);
  levelSectionModels_.childRemoved(child);
  // Compared by identity: a component that a later one has already displaced can leave without
  // disturbing the effective one.
  if (child == forcedMovementModel_) {
    forcedMovementModel_.reset();
  } else if (child == deletionThresholdModel_) {
    deletionThresholdModel_.reset();
  }
}

void QKBaseModelScreenScene::childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) {
  QKModelScreen::childrenRemoved(children);
  // The passed list is not consulted here, so this call has to mean that all children are gone.
  levelSectionModels_.clear();
  forcedMovementModel_.reset();
  deletionThresholdModel_.reset();
}

void QKBaseModelScreenScene::collectHeldModels(std::vector<const QKModel*>& held) const {
  QKModelScreen::collectHeldModels(held);
  levelSectionModels_.appendModelsTo(held);
  if (forcedMovementModel_) held.push_back(forcedMovementModel_.get());
  if (deletionThresholdModel_) held.push_back(deletionThresholdModel_.get());
}

bool QKBaseModelScreenScene::containsModel(const QKModel* model) const {
  if (QKModelScreen::containsModel(model)) return true;
  return std::any_of(
      levelSections().begin(), levelSections().end(),
      [model](const std::shared_ptr<QKModelLevelSection>& section) { return section->hasChild(model, false); });
}

std::vector<std::shared_ptr<QKModel>> QKBaseModelScreenScene::modelListCopy() const {
  // Starts from the base's copy, so the appended section objects do not enter the screen's own
  // object list.
  std::vector<std::shared_ptr<QKModel>> models = QKModelScreen::modelListCopy();
  for (const std::shared_ptr<QKModelLevelSection>& section : levelSections()) {
    const std::vector<std::shared_ptr<QKModel>>& objects = section->objectModels();
    models.insert(models.end(), objects.begin(), objects.end());
  }
  return models;
}

std::shared_ptr<QKModelLevelSection> QKBaseModelScreenScene::initSection() const {
  for (const std::shared_ptr<QKModelLevelSection>& section : levelSections()) {
    if (section->initSection()) return section;
  }
  return {};
}

std::shared_ptr<QKModelScreenScene> QKBaseModelScreenScene::findOrCreateForKey(const std::string& key) {
  QKModelController* controller = QKModelController::getInstance();
  for (const std::shared_ptr<QKModelScreenScene>& screen : controller->getModels<QKModelScreenScene>()) {
    if (screen->key() == key) return screen;
  }
  std::shared_ptr<QKModelScreenScene> screen = QKModelScreenScene::create();
  // The key is set before registration, so the controller receives a screen that a search by key
  // can already find.
  screen->attr<"Key">()->setValue(key, true);
  controller->addModel(screen, QKModel::kAppend);
  return screen;
}

std::int32_t QKBaseModelScreenScene::objectFrameState(int index) const {
  // The attribute name is a template argument and cannot be built from the index at run time,
  // hence one case per edge.
  switch (index) {
    case 0:
      return attr<"Object Frame State 1">()->intValue();
    case 1:
      return attr<"Object Frame State 2">()->intValue();
    case 2:
      return attr<"Object Frame State 3">()->intValue();
    case 3:
      return attr<"Object Frame State 4">()->intValue();
    default:
      return 0;
  }
}

// The component wins by being present, whatever it holds: a forceMin of 0 is returned as 0, not
// replaced by the screen's own minimum.
float QKBaseModelScreenScene::effectiveGameSpeedMin() const {
  return forcedMovementModel_ ? forcedMovementModel_->forceMin() : attr<"Game Speed Min">()->value();
}

float QKBaseModelScreenScene::effectiveGameSpeedMax() const {
  return forcedMovementModel_ ? forcedMovementModel_->forceMax() : attr<"Game Speed Max">()->value();
}

float QKBaseModelScreenScene::effectiveSpeedIncrease() const {
  return forcedMovementModel_ ? forcedMovementModel_->forceIncrease() : attr<"Speed Increase">()->value();
}

float QKBaseModelScreenScene::effectiveBackDeletionThreshold() const {
  return deletionThresholdModel_ ? deletionThresholdModel_->backDeletionThreshold()
                                 : attr<"Back Deletion Threshold">()->value();
}

float QKBaseModelScreenScene::effectiveSidesDeletionThreshold() const {
  return deletionThresholdModel_ ? deletionThresholdModel_->sidesDeletionThreshold()
                                 : attr<"Sides Deletion Threshold">()->value();
}

void QKBaseModelScreenScene::findEffectiveComponents() {
  forcedMovementModel_ = firstChildCastExact<QKModelComponentForcedMovement>(*this);
  deletionThresholdModel_ = firstChildCastExact<QKModelComponentDeletionThreshold>(*this);
}

void QKBaseModelScreenScene::shareInitSectionCharacters() {
  std::shared_ptr<QKModelLevelSection> init = initSection();
  if (!init) return;
  const std::vector<std::shared_ptr<QKModelObjectAssetCharacter>> initCharacters =
      childrenCastExact<QKModelObjectAssetCharacter>(*init);
  // Linear search over the init section's direct characters; when two have the same depth, the
  // first in the list is shared.
  auto initCharacterAtDepth = [&initCharacters](std::int32_t zDepth) -> std::shared_ptr<QKModelObjectAssetCharacter> {
    for (const std::shared_ptr<QKModelObjectAssetCharacter>& character : initCharacters) {
      if (character->zDepth() == zDepth) return character;
    }
    return {};
  };
  for (const std::shared_ptr<QKModelLevelSection>& section : levelSections()) {
    if (section == init) continue;
    for (const std::shared_ptr<QKModelObjectGroup>& group : childrenCastExact<QKModelObjectGroup>(*section)) {
      // The group's characters as they were before any was replaced.
      for (const std::shared_ptr<QKModelObjectAssetCharacter>& character :
           childrenCastExact<QKModelObjectAssetCharacter>(*group)) {
        std::shared_ptr<QKModelObjectAssetCharacter> shared = initCharacterAtDepth(character->zDepth());
        // A character at a depth the init section lacks stays the group's own copy.
        if (!shared) continue;
        // The index is taken while the copy is still in the group, and the shared character goes
        // in there before the copy leaves. With children a, c, b and c to be replaced by s, index
        // 1 gives a, s, c, b and then a, s, b, so the order in the group is kept.
        const auto index = static_cast<unsigned>(group->childIndex(character.get()));
        group->insertChild(shared, index, true);
        group->removeChild(character, true);
      }
    }
  }
}
