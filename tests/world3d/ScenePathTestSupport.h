// Level sections for the tests of the scene path and of what rides on it.
#pragma once

#include <memory>
#include <string>

#include "model/QKAttributeFundamental.h"
#include "models/QKModelLevelSection.h"
#include "models/entities/QKModelLevelPaths.h"
#include "package/QKModelController.h"

namespace scenepathtest {

// A registered straight section of the scene model, `length` node units long down -z, with an
// entry and an exit border unless left out.
inline std::shared_ptr<QKModelLevelSection> straightSection(QKModel& scene, const std::string& name, float length,
                                                            bool muted = false, bool withBorders = true) {
  auto result = QKModelLevelSection::create();
  result->setName(name);
  result->setMuted(muted);
  if (withBorders) {
    for (int type = 0; type < 2; ++type) {
      auto border = QKModelLevelBorder::create();
      border->findAttributeOfType<QKAttributeInt>("Border Type")->setValue(type, true);
      border->findAttributeOfType<QKAttributeInt>("Border Index")->setValue(type * 255, true);
      border->findAttributeOfType<QKAttributeVector3D>("Position")
          ->setValue(engine::Vec3(0, 0, -length / 50 * type), true);
      result->addChild(border, true);
    }
  }
  QKModelController::getInstance()->addModel(result, QKModel::kAppend);
  scene.addChild(result, true);
  return result;
}

}  // namespace scenepathtest
