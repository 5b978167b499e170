/*
 * Turns a label model's stored attributes into a bitmap-font label. createLabel finds the font
 * model through fontId, has it build the label, anchors that by alignmentIndex, which reads
 * effectiveAlignment, and sets the text for two of the actions. Under other actions the text stays
 * as the font model left it.
 */
#include "models/QKModelUnlockerLightLabelObjects.h"

#include <sstream>

#include "engine/2d/LabelBMFont.h"
#include "models/QKModelHostServices.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelResources.h"
#include "package/QKModelController.h"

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
  // A number too large for 32 bits leaves 4294967295 here, as the extraction stores the maximum on
  // overflow.
  stream >> id;
  return id;
}

engine::LabelBMFont* QKBaseModelObjectLabel::createLabel() const {
  QKModelController* controller = QKModelController::getInstance();
  std::shared_ptr<QKModelFont> fontModel = controller->getModel<QKModelFont>(fontId());
  if (!fontModel) return nullptr;
  engine::LabelBMFont* label = fontModel->createLabel();
  if (label == nullptr) return nullptr;
  // Indexed by alignmentIndex, so the order must stay left, centre, right: "kCCTextAlignmentRight"
  // gives 2 and so x = 1.0.
  static constexpr float kAnchorX[] = {0.0f, 0.5f, 1.0f};
  label->setAnchorPoint(engine::Vec2(kAnchorX[alignmentIndex()], 0.5f));
  if (action() == "kCustomVector") {
    label->setString(attr<"Text">()->value());
  } else if (action() == "kStartSceneName") {
    const std::uint32_t section = QKNavigationHost::current().currentSection();
    // Section 0, or an id without a model, still returns the label, with its text untouched.
    if (section != 0) {
      if (std::shared_ptr<QKModelLevelSection> model = controller->getModel<QKModelLevelSection>(section)) {
        label->setString(model->name());
      }
    }
  }
  return label;
}
