// The entity node of a 3D label model: the bitmap-font label of the interface label model it
// holds, shown in the 3D world. It may fade out once after being visible for "Autohide" seconds,
// and it may show a score of the save data ("kScoreVector") or the loading progress
// ("kLoadingCounter"), refreshed every frame.
#pragma once

#include <memory>

#include "world3d/QKEntityCc.h"

namespace engine {
class LabelBMFont;
}  // namespace engine

class QKModelEntityLabel;
class QKModelObjectLabel;

class QKEntityLabelCc : public QKEntityCc {
 public:
  // Seconds the autohide fade takes.
  static constexpr float kFadeSeconds = 2.0f;

  // Autoreleased.
  static QKEntityLabelCc* create(const std::shared_ptr<QKModelEntityLabel>& model, QKScreenScene3D* scene);

  // The entity's update, then the autohide clock and the score or progress text.
  void update(float dt) override;

  // Null when the model holds no label model or its font cannot be loaded.
  engine::LabelBMFont* label() const { return label_; }
  bool faded() const { return faded_; }
  float shownTime() const { return shownTime_; }

 protected:
  QKEntityLabelCc(const std::shared_ptr<QKModelEntityLabel>& model, QKScreenScene3D* scene);
  ~QKEntityLabelCc() override = default;

 private:
  std::shared_ptr<QKModelObjectLabel> labelModel_;
  engine::LabelBMFont* label_ = nullptr;  // child, held by the node tree
  bool faded_ = false;
  float shownTime_ = 0.0f;
};
