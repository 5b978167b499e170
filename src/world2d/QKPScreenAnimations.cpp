/*
 * Lets the screens create, fade and measure animation objects while holding them as plain engine
 * nodes. One stateless constant serves every call.
 */
#include "world2d/QKPScreenAnimations.h"

#include "screens/QKScreenSeams.h"
#include "world2d/QKPAnimationObject.h"

namespace {

class QKPScreenAnimationObjects : public QKScreenAnimations {
 public:
  engine::Node* create(const std::shared_ptr<QKModelAnimation>& animation) const override {
    if (!animation) return nullptr;
    return QKPAnimationObject::create(animation);
  }
  void setOpacity(engine::Node* node, float opacity) const override {
    // A null node or one of another type is ignored here; bounds answers it with a default
    // rectangle.
    if (auto* object = dynamic_cast<QKPAnimationObject*>(node)) object->setOpacityValue(opacity);
  }
  engine::Rect bounds(engine::Node* node) const override {
    auto* object = dynamic_cast<QKPAnimationObject*>(node);
    return object != nullptr ? object->bounds() : engine::Rect();
  }
};

const QKPScreenAnimationObjects kScreenAnimationObjects;

}  // namespace

void installScreenAnimations() { QKScreenAnimations::install(&kScreenAnimationObjects); }
