/*
 * Turns the names in table rows into places and attributes of a model, throwing std::logic_error
 * when a name finds nothing.
 */
#include "model/QKAttributeTable.h"

namespace qk::table {

unsigned placement(const QKModel& model, std::string_view name, std::string_view before, std::string_view after) {
  const std::string_view anchor = !before.empty() ? before : after;
  if (anchor.empty()) return QKModel::kAppend;
  const int index = model.attributeIndex(model.findAttribute(std::string(anchor)));
  if (index < 0) throw std::logic_error("QKAttributeLevel - no attribute to place \"" + std::string(name) + "\" by");
  // With the anchor at index 2, a row standing before it gets 2 and one after it gets 3; `before`
  // wins when both are given.
  return static_cast<unsigned>(before.empty() ? index + 1 : index);
}

QKBaseAttribute* requireInherited(QKBaseAttribute* found, std::string_view name) {
  if (!found) throw std::logic_error("QKAttributeLevel - no inherited attribute \"" + std::string(name) + "\"");
  return found;
}

}  // namespace qk::table
