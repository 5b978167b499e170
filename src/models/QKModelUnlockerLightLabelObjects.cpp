#include "models/QKModelUnlockerLightLabelObjects.h"

#include <sstream>

#include "engine/2d/LabelBMFont.h"
#include "models/QKModelAssets.h"
#include "models/QKModelHostServices.h"
#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelResources.h"
#include "models/QKModelScene.h"
#include "package/QKModelController.h"

// --- unlocker -----------------------------------------------------------------------------------

void QKBaseModelObjectUnlocker::applyCharacterUnlock() const {
  const std::string& target = attr<"Object">()->value();
  if (attr<"Unlock Type">()->value() != "kCharacterUnlock" || target.empty()) return;
  int index = 0;
  for (const std::shared_ptr<QKModelAssetCharacter>& character :
       QKModelController::getInstance()->getModels<QKModelAssetCharacter>()) {
    if (character->name() == target) {
      if (QKSaveDataWriter* saveData = QKSaveDataWriter::current()) {
        saveData->unlockCharacter(index);
        saveData->save();
      }
    }
    ++index;
  }
}

void QKBaseModelObjectUnlocker::applyButtonUnlock() const {
  const std::string& target = attr<"Object">()->value();
  if (attr<"Unlock Type">()->value() != "kButtonUnlock" || target.empty()) return;
  if (target != "kUnlockNext" && target != "kUnlockCurrent") {
    unlockStateFor(target) = false;
    return;
  }
  std::uint32_t sectionId = QKNavigationHost::current().currentSection();
  if (target == "kUnlockNext") sectionId = nextLevelSectionId(sectionId);
  const std::string sceneText = std::to_string(sectionId);
  for (const std::shared_ptr<QKModelObjectLockButton>& lockButton :
       QKModelController::getInstance()->getModels<QKModelObjectLockButton>()) {
    if (lockButton->destination() == "kSceneDestination" && lockButton->attr<"Scene">()->value() == sceneText) {
      lockStates()[lockButton->name()] = false;
    }
  }
}

bool& QKBaseModelObjectUnlocker::unlockStateFor(const std::string& name) {
  return lockStates().try_emplace(name, true).first->second;
}

// --- label --------------------------------------------------------------------------------------

engine::Size QKBaseModelObjectLabel::contentSize(float /*time*/) const { return attr<"Calculated Size">()->value(); }

std::string QKBaseModelObjectLabel::effectiveAlignment() const {
  return action() == "kCustomVector" ? std::string("kCCTextAlignmentCenter") : attr<"Alignment">()->value();
}

int QKBaseModelObjectLabel::alignmentIndex() const {
  std::string effective = effectiveAlignment();
  if (effective == "kCCTextAlignmentLeft") return 0;
  if (effective == "kCCTextAlignmentRight") return 2;
  return 1;
}

std::uint32_t QKBaseModelObjectLabel::fontId() const {
  // Read as a formatted stream reads a number: blanks skipped, digits up to the first other
  // character; a text without a number gives 0.
  std::istringstream stream(attr<"Font">()->value());
  std::uint32_t id = 0;
  stream >> id;
  return id;
}

engine::LabelBMFont* QKBaseModelObjectLabel::createLabel() const {
  QKModelController* controller = QKModelController::getInstance();
  std::shared_ptr<QKModelFont> fontModel = controller->getModel<QKModelFont>(fontId());
  if (!fontModel) return nullptr;
  engine::LabelBMFont* label = fontModel->createLabel();
  if (label == nullptr) return nullptr;
  static constexpr float kAnchorX[] = {0.0f, 0.5f, 1.0f};
  label->setAnchorPoint(engine::Vec2(kAnchorX[alignmentIndex()], 0.5f));
  if (action() == "kCustomVector") {
    label->setString(attr<"Text">()->value());
  } else if (action() == "kStartSceneName") {
    const std::uint32_t section = QKNavigationHost::current().currentSection();
    if (section != 0) {
      if (std::shared_ptr<QKModelLevelSection> model = controller->getModel<QKModelLevelSection>(section)) {
        label->setString(model->name());
      }
    }
  }
  return label;
}
