/*
 * Keeps a section's object list in step with its children, copies sections with their inner links
 * intact, and finds the section that follows another. Each child hook updates the base first and
 * then the list, so copying needs no list code of its own: adding a clone as a child also lists
 * it. Ids, not pointers, go in and out of the search for the next section.
 */
#include "models/QKModelLevelSection.h"

#include <unordered_map>

#include "models/QKModelObject.h"
#include "models/QKModelScene.h"
#include "models/entities/QKModelEntityAsset.h"
#include "models/entities/QKModelEntityLinker.h"
#include "package/QKModelController.h"

// The object list is left out on purpose and starts empty; copied here, it would name the source's
// objects and not the copy's.
QKBaseModelLevelSection::QKBaseModelLevelSection(const QKBaseModelLevelSection& source)
    : QKAttributeLevel(source), cooldownCounter(source.cooldownCounter), placedDistance(source.placedDistance) {}

void QKBaseModelLevelSection::childAdded(const std::shared_ptr<QKModel>& child) {
  QKModel::childAdded(child);
  objectModels_.childAdded(child);
}

void QKBaseModelLevelSection::childRemoved(const std::shared_ptr<QKModel>& child) {
  QKModel::childRemoved(child);
  objectModels_.childRemoved(child);
}

void QKBaseModelLevelSection::childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) {
  QKModel::childrenRemoved(children);
  objectModels_.clear();
}

void QKBaseModelLevelSection::collectHeldModels(std::vector<const QKModel*>& held) const {
  QKModel::collectHeldModels(held);
  // The list holds shared pointers of its own besides those of the children, so its models are
  // reported as well.
  objectModels_.appendModelsTo(held);
}

std::shared_ptr<QKModel> QKBaseModelLevelSection::objectAt(std::size_t index) const {
  const std::vector<std::shared_ptr<QKModel>>& objects = objectModels_.models();
  return index < objects.size() ? objects[index] : nullptr;
}

void QKBaseModelLevelSection::copyChildrenFrom(const std::shared_ptr<QKModel>& source, bool deep, bool registerClones,
                                               bool silent) {
  // The old children go before the source is read, so the source must not be this section itself.
  removeAllChildren(true);
  if (!deep || !source) {
    QKModel::copyChildrenFrom(source, deep, registerClones, silent);
    return;
  }
  std::unordered_map<const QKModel*, std::shared_ptr<QKModel>> cloneOf;
  std::vector<std::shared_ptr<QKModel>> sourceChildren = source->children();
  for (const std::shared_ptr<QKModel>& child : sourceChildren) {
    std::shared_ptr<QKModel> clone = child->clone(true, registerClones);
    addChild(clone, silent);
    // Keyed by the source child's address, which stays valid because sourceChildren holds the
    // child. The clone is moved away here, so addChild has to come first.
    cloneOf.emplace(child.get(), std::move(clone));
  }
  // The copied linkers still join the source's entities; point them at the clones.
  auto cloneOrSame = [&cloneOf](const std::shared_ptr<QKModelEntityAsset>& entity) {
    auto found = entity ? cloneOf.find(entity.get()) : cloneOf.end();
    return found == cloneOf.end() ? entity : modelCastExact<QKModelEntityAsset>(found->second);
  };
  // Runs only after all children are cloned, since a linker may stand before its entities. If it
  // joins E1, a child cloned as C1, and E2 from elsewhere, it ends up joining C1 and E2; an empty
  // end stays empty.
  for (const std::shared_ptr<QKModelEntityLinker>& linker : childrenCastExact<QKModelEntityLinker>(*this)) {
    linker->setEntities(cloneOrSame(linker->entityA()), cloneOrSame(linker->entityB()));
  }
}

// One pass: sections up to and including the given one are skipped, then the first sharing its
// scene wins. With 4 and 9 in one scene and 7 in another, in the order 4, 7, 9, the id 4 gives 9
// and 9 gives 0. An unknown id or a section without a scene also gives 0.
std::uint32_t nextLevelSectionId(std::uint32_t sectionId) {
  if (sectionId == 0) return 0;
  std::shared_ptr<QKModelScene> scene;
  bool passed = false;
  for (const std::shared_ptr<QKModelLevelSection>& section :
       QKModelController::getInstance()->getModels<QKModelLevelSection>()) {
    if (!passed) {
      if (section->id() == sectionId) {
        passed = true;
        scene = section->firstParentOfType<QKModelScene>();
      }
      continue;
    }
    if (scene && section->hasParent(scene.get())) return section->id();
  }
  return 0;
}
