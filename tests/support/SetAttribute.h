// Gives a model's attribute of one kind a value, failing the test when the model has no such
// attribute. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "model/QKModel.h"

namespace modeltest {

template <class A, class V>
void set(QKModel& model, const std::string& name, const V& value) {
  A* attribute = model.findAttributeOfType<A>(name);
  ASSERT_NE(attribute, nullptr) << name;
  attribute->setValue(value, true);
}

}  // namespace modeltest
