// The runtime object of a label model: a bitmap-font label (the child with tag 123) that
// follows the model's animated transform and opacity, may hide itself after a time, and shows a
// score of the save data or the loading progress, refreshed every frame. Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/2d/Node.h"
#include "script/host/QKScriptLiveTable.h"

class QKModelObjectLabel;

class QKPObjectText : public engine::Node {
 public:
  // The tag of the label child.
  static constexpr int kLabelTag = 123;

  // Autoreleased; null for an empty model.
  static QKPObjectText* create(const std::shared_ptr<QKModelObjectLabel>& model);

  void update(float dt) override;
  // The object's and every letter's of its label.
  void setGlobalZOrder(float globalZOrder) override;
  // The union of the children's boxes, in the parent's space.
  engine::Rect getBoundingBox() const override;
  // The animation whose curves drive the transform.
  virtual void setAnimationId(int animationId) { animationId_ = animationId; }
  // The elapsed time starts again (an autohidden label stays hidden).
  void reset() { elapsed_ = 0.0f; }
  void setText(const std::string& text);
  void setOpacityValue(float factor) { opacityFactor_ = factor; }

  const std::shared_ptr<QKModelObjectLabel>& model() const { return model_; }
  static constexpr std::size_t kScoreTextSize = 48;
  // What a score label ("Action" "kScoreVector") shows now: the value its "World", "Score Type"
  // and "Amount" name; distances rounded to whole numbers.
  static void formatScore(const QKModelObjectLabel& model, char (&out)[kScoreTextSize]);

 protected:
  QKPObjectText() = default;
  ~QKPObjectText() override = default;

 private:
  std::shared_ptr<QKModelObjectLabel> model_;
  float elapsed_ = 0.0f;
  bool hidden_ = false;
  int animationId_ = 0;
  float opacityFactor_ = 1.0f;
  // The progress last shown by a loading counter (-1: none yet), so that the text changes only
  // when the progress does.
  int shownProgress_ = -1;
  QKScriptLiveToken liveToken_{this};  // scripts' "Label" handles die with the text object
};
