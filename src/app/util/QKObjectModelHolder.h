// Carries a model as the engine user object of a node: screens, the input controller and
// components read a button's model through it.
#pragma once

#include <memory>

#include "engine/base/Ref.h"

class QKModel;

class QKObjectModelHolder final : public engine::Ref {
 public:
  // Autoreleased.
  static QKObjectModelHolder* create(std::shared_ptr<QKModel> model);
  const std::shared_ptr<QKModel>& model() const { return model_; }

  // The model a node's user object holds, or empty.
  static std::shared_ptr<QKModel> modelOf(const engine::Ref* node);

 private:
  explicit QKObjectModelHolder(std::shared_ptr<QKModel> model) : model_(std::move(model)) {}
  ~QKObjectModelHolder() override = default;

  std::shared_ptr<QKModel> model_;
};
