/*
 * Stores text cut to a byte limit; the copy constructor and the dictionary reader both go through
 * setValue for it.
 */
#include "model/QKAttributeString.h"

#include <algorithm>

QKAttributeString::QKAttributeString(const std::string& name, QKModel* model) : QKAttributeKind(name, model) {}

QKAttributeString::QKAttributeString(const std::string& name, QKModel* model, const QKAttributeString& source)
    : QKAttributeKind(name, model, source), maximumLength_(source.maximumLength_) {
  // The base has copied the text whole, and unpack stores without a limit, so the copy is cut
  // here.
  setValue(value_, true);
}

void QKAttributeString::setValue(const std::string& text, bool silent) {
  // A maximum of 4 cuts "sprite" to "spri"; a negative one counts as 0.
  std::size_t length = std::min<std::size_t>(text.size(), static_cast<std::size_t>(std::max(maximumLength_, 0)));
  if (value_.size() == length && value_.compare(0, length, text, 0, length) == 0) return;
  value_.assign(text, 0, length);
  if (!silent) notifyChanged(kAttributeChangeValue);
}

void QKAttributeString::initWithDictionary(const engine::__Dictionary& dictionary) {
  const std::string& text = valueText(dictionary);
  if (!text.empty()) setValue(text, true);
}
