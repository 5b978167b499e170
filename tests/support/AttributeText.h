// Sets any attribute from the text of its dictionary form ("value"), as the legacy reader
// does: one way to give attributes of every kind a value in tests, including the enumeration
// kinds that have no setter. Header-only.
#pragma once

#include <string>

#include "engine/base/Dictionary.h"
#include "engine/base/RefPtr.h"
#include "engine/base/String.h"
#include "model/QKBaseAttribute.h"

inline void setByText(QKBaseAttribute& attribute, const std::string& text) {
  engine::RefPtr<engine::__Dictionary> form = engine::__Dictionary::create();
  form->setObject(engine::__String::create(text), "value");
  attribute.initWithDictionary(*form);
}
