#include "models/QKModelScene.h"

#include "models/QKModelLevelSection.h"
#include "models/QKNavAttributeNames.h"
#include "package/QKModelController.h"

QKBaseModelScene::QKBaseModelScene(const std::string& name) : QKModelCompound(name) {
  mutedAttribute->setValue(false, true);
  uiAttribute->setConnectionKind(kConnectionOutput, true);
  uiAttribute->setMultiConnection(false);
  loadAttribute->setConnectionKind(kConnectionInput, true);
  gravityAttribute->setValue(engine::Vec3(0.0f, -9.8f, 0.0f), true);
  speedAttribute->setValue(0.0f, true);
  timeWarpAttribute->setValue(1.0f, true);
  subStepsAttribute->setValue(1, true);
  timeStepAttribute->setValue(1.0f, true);
  addingThresholdAttribute->setValue(3000, true);
  deletionThresholdAttribute->setValue(1000, true);
  backgroundColorAttribute->setValue(engine::Color4F(37.0f, 37.0f, 37.0f, 255.0f), true);
  fogStartDistanceAttribute->setValue(3500.0f, true);
  fogEndDistanceAttribute->setValue(4000.0f, true);
  timeWarpAttribute->setMinimum(0.1f);
  timeWarpAttribute->setMaximum(10.0f);
  subStepsAttribute->setMinimum(0);
  subStepsAttribute->setMaximum(20);
  timeStepAttribute->setMinimum(0.1f);
  timeStepAttribute->setMaximum(10.0f);
  fogStartDistanceAttribute->setMinimum(0.0f);
}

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
  speedAttribute->setValue(0.0f, false);
  navAttributes_.unpack(map, *this, &QKBaseModelScene::navigationPortName);
}

std::string QKBaseModelScene::navigationPortName(const std::string& storedText) {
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
