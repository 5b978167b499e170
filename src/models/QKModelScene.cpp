/*
 * Adds the navigation ports of a 3D scene to the key, pack and unpack passes of the compound
 * model, and picks the registered level sections that are its direct children.
 */
#include "models/QKModelScene.h"

#include "models/QKModelLevelSection.h"
#include "models/QKNavAttributeNames.h"
#include "package/QKModelController.h"

void QKBaseModelScene::registerKeys() const {
  QKModelCompound::registerKeys();
  QKNavigationAttributes::registerKey();
}

void QKBaseModelScene::packAttributes(QKPackedMap& map) const {
  QKModelCompound::packAttributes(map);
  navAttributes_.pack(map);
}

void QKBaseModelScene::unpackAttributes(const QKPackedMap& map) {
  QKModelCompound::unpackAttributes(map);
  // Has to follow the base pass, which would otherwise put the packed speed back over the zero.
  attr<"Speed">()->setValue(0.0f, false);
  navAttributes_.unpack(map, *this, &QKBaseModelScene::navigationPortName);
}

std::string QKBaseModelScene::navigationPortName(const std::string& storedText) {
  // Text without an underscore is its own tag, as substr then runs to the end.
  std::string tag = storedText.substr(0, storedText.find('_'));
  if (tag == navAttributeTag) return storedText;
  return navAttributePrefix + storedText;
}

std::vector<std::shared_ptr<QKModelLevelSection>> QKBaseModelScene::levelSections() const {
  std::vector<std::shared_ptr<QKModelLevelSection>> sections;
  for (std::shared_ptr<QKModelLevelSection>& section :
       QKModelController::getInstance()->getModels<QKModelLevelSection>()) {
    if (hasChild(section.get(), false)) sections.push_back(std::move(section));
  }
  return sections;
}
