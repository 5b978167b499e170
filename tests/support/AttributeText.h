// Dictionary forms that hold one "value" text, and setting any attribute from one, as the
// legacy reader does: one way to give attributes of every kind a value in tests, including
// the enumeration kinds that have no setter. Header-only.
#pragma once

#include <string>

#include "engine/base/Dictionary.h"
#include "engine/base/RefPtr.h"
#include "engine/base/String.h"
#include "model/QKBaseAttribute.h"

// A dictionary form whose only entry is "value" = the text.
inline engine::RefPtr<engine::__Dictionary> dictionaryWithValue(const std::string& text) {
  engine::RefPtr<engine::__Dictionary> form = engine::__Dictionary::create();
  form->setObject(engine::__String::create(text), "value");
  return form;
}

inline void setByText(QKBaseAttribute& attribute, const std::string& text) {
  attribute.initWithDictionary(*dictionaryWithValue(text));
}
