// A text attribute; every model's "Name" is one.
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

 private:
  std::int32_t maximumLength_ = std::numeric_limits<std::int32_t>::max();
};
