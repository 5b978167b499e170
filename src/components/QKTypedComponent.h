// A component that knows its model's kind: the typed model is found once when the model is set,
// and the senders reach the owning container (a component of a 2D object has none and sends
// nothing).
#pragma once

#include <memory>

#include "components/QKComponent.h"
#include "components/QKCompound.h"
#include "model/QKModel.h"

template <class Model>
class QKTypedComponent : public QKComponent {
 public:
  void setModel(const std::shared_ptr<QKModel>& model) override {
    QKComponent::setModel(model);
    typedModel_ = modelCastExact<Model>(model).get();
  }

 protected:
  // Null until a model of the kind is set; the base keeps the model alive.
  Model* typedModel() const { return typedModel_; }

  void sendBool(const QKBaseAttribute* output, bool value) const {
    if (owner() != nullptr) owner()->sendBool(output, value);
  }
  void sendFloat(const QKBaseAttribute* output, float value) const {
    if (owner() != nullptr) owner()->sendFloat(output, value);
  }
  void sendVec2(const QKBaseAttribute* output, const engine::Vec2& value) const {
    if (owner() != nullptr) owner()->sendVec2(output, value);
  }
  void sendVec3(const QKBaseAttribute* output, const engine::Vec3& value) const {
    if (owner() != nullptr) owner()->sendVec3(output, value);
  }

 private:
  Model* typedModel_ = nullptr;
};
