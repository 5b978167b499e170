// Text attributes: every model's "Name" is one, and the text chosen from a list is another
// class of the same shape.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "model/QKAttributeValue.h"

class QKAttributeString : public QKAttributeKind<QKAttributeString, QKAttributeValue<std::string>> {
 public:
  static constexpr char kClassName[] = "QKAttributeString";

  QKAttributeString(const std::string& name, QKModel* model);
  // Copies the text and its maximum length; a copy never exceeds its maximum length.
  QKAttributeString(const std::string& name, QKModel* model, const QKAttributeString& source);

  // Keeps at most maximumLength() bytes; notifies Value when the stored text changes, unless silent.
  void setValue(const std::string& text, bool silent);
  std::int32_t maximumLength() const { return maximumLength_; }
  void setMaximumLength(std::int32_t maximumLength) { maximumLength_ = maximumLength; }

  // "value": the text. Reading goes through setValue, silently; an empty text changes nothing.
  void initWithDictionary(const engine::__Dictionary& dictionary) override;
  engine::RefPtr<engine::__Dictionary> dictionary() const override { return valueTextDictionary(); }

 private:
  std::int32_t maximumLength_ = std::numeric_limits<std::int32_t>::max();
};

// A text chosen in the editor from a list. Stored exactly as a text; its own class keeps the
// two apart where models find their attributes again by name and class.
class QKAttributeStringList : public QKAttributeKind<QKAttributeStringList, QKAttributeString> {
 public:
  static constexpr char kClassName[] = "QKAttributeStringList";
  using QKAttributeKind::QKAttributeKind;
};
