/*
 * Keeps a table from event component ids to ports of the owning model and carries it through a
 * msgpack map. Pointers cannot be stored, so pack writes each port's name, and unpack turns the
 * names back into ports of the owner, creating those it lacks. After that portFor finds them by
 * id.
 */
#include "models/QKNavigationAttributes.h"

#include <msgpack.hpp>

#include "model/QKAttribute.h"
#include "model/QKModel.h"
#include "model/QKPackedMap.h"

namespace {
constexpr char kKey[] = "navAttrs";
}  // namespace

QKBaseAttribute* QKNavigationAttributes::portFor(const QKModel* eventModel) const {
  if (!eventModel) return nullptr;
  auto found = ports_.find(eventModel->id());
  return found == ports_.end() ? nullptr : found->second;
}

void QKNavigationAttributes::registerKey() { keyNameSet().insert(kKey); }

void QKNavigationAttributes::pack(QKPackedMap& map) const {
  std::map<std::uint32_t, std::string> names;
  for (const auto& [id, port] : ports_) names.emplace(id, port->name());
  map.addUIntStringMap(kKey, names);
}

void QKNavigationAttributes::unpack(const QKPackedMap& map, QKModel& owner, NameRule nameRule) {
  const msgpack::object* entry = map.find(kKey);
  if (!entry) return;
  if (entry->type != msgpack::type::MAP) throw msgpack::type_error();
  // Decoded in full before the loop below, so a key or value of the wrong type throws while the
  // owner and ports_ are still unchanged.
  std::map<std::uint32_t, std::string> stored;
  for (std::uint32_t i = 0; i < entry->via.map.size; ++i) {
    const msgpack::object_kv& pair = entry->via.map.ptr[i];
    stored[pair.key.as<std::uint32_t>()] = pair.val.as<std::string>();
  }
  for (const auto& [id, text] : stored) {
    std::string name = nameRule(text);
    QKBaseAttribute* port = owner.findAttribute(name);
    if (!port) {
      port = new QKAttribute(name, &owner);  // owned by the model from here on
      port->setConnectionKind(kConnectionOutput, true);
      port->setMultiConnection(false);
    }
    ports_.emplace(id, port);
  }
}
