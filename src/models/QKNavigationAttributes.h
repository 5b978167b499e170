// The navigation attribute table of screen and 3D scene models: the runtime id of an event
// component model mapped to the model's own output port through which that component's menu
// jump leaves. Stored under "navAttrs" in the attributes pass as a msgpack map from the id (a
// positive integer) to the port's name (str).
#pragma once

#include <cstdint>
#include <map>
#include <string>

class QKBaseAttribute;
class QKModel;
class QKPackedMap;

class QKNavigationAttributes {
 public:
  // How a reader turns the stored text into the port's name.
  using NameRule = std::string (*)(const std::string& storedText);
  // The text as it stands (screens).
  static std::string nameAsStored(const std::string& storedText) { return storedText; }

  // The port kept for the model's runtime id; null when none is.
  QKBaseAttribute* portFor(const QKModel* eventModel) const;
  bool isEmpty() const { return ports_.empty(); }
  std::size_t size() const { return ports_.size(); }

  static void registerKey();
  // Adds "navAttrs", an empty map when there are no entries.
  void pack(QKPackedMap& map) const;
  // Reads "navAttrs" when the key is known and present: for each id (a key stored twice keeps
  // its later text), the owner's attribute of the name that the rule gives, made as a single
  // output port when the owner has none. An id already in the table keeps its port. A
  // malformed entry throws msgpack::type_error.
  void unpack(const QKPackedMap& map, QKModel& owner, NameRule nameRule);

 private:
  std::map<std::uint32_t, QKBaseAttribute*> ports_;  // the owner's attributes, owned by it
};
