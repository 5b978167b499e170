/*
 * Keeps the model and compares its style string once per setModel, while sensitivity is read
 * afresh on each call.
 */
#include "app/controls/QKPObjectManipulator.h"

#include "models/QKModelObjectManipulators.h"

void QKPObjectManipulator::setModel(const std::shared_ptr<QKModelObjectManipulator>& model) {
  model_ = model;
  absolute_ = model_ && model_->controlStyle() == "kControlStyleAbsolute";
}

float QKPObjectManipulator::sensitivity() const { return model_ ? model_->sensitivity() : 0.0f; }
