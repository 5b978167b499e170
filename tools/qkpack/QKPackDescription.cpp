#include "qkpack/QKPackDescription.h"

#include <limits>
#include <msgpack.hpp>
#include <stdexcept>
#include <unordered_set>

#include "model/QKModel.h"
#include "model/QKPackedMap.h"
#include "models/QKModelGeneralSettings.h"
#include "package/QKKeyDictionary.h"
#include "package/QKModelController.h"
#include "package/QKPackageWriter.h"

namespace {

// The connections-pass keys of a port: they travel in the model's "connections".
constexpr char kConnectedModels[] = "connectedModels";
constexpr char kConnectedAttributes[] = "connectedAttributes";

// The keys of a model description.
constexpr const char* kModelKeys[] = {"id",       "class",   "attributes",       "connections",
                                      "children", "entries", "connectionEntries"};
// Model map keys that are neither attributes nor entries.
constexpr const char* kReservedEntries[] = {"id", "Class Name", "children"};

bool isReserved(const std::string& name) {
  for (const char* reserved : kReservedEntries) {
    if (name == reserved) return true;
  }
  return false;
}

const QKJson& emptyObject() {
  static const QKJson empty = QKJson::object();
  return empty;
}

const QKJson& member(const QKJson& object, const std::string& key) {
  auto found = object.find(key);
  return found == object.end() ? emptyObject() : *found;
}

QKJson withoutPorts(QKJson map) {
  map.erase(kConnectedModels);
  map.erase(kConnectedAttributes);
  return map;
}

// One attribute's two pass maps as one, the port keys aside. Both passes writing one key
// with two values could not be told apart in a description.
QKJson mergedPasses(const QKJson& attributesPass, const QKJson& connectionsPass, const std::string& attributeName) {
  QKJson merged = attributesPass;
  const QKJson connectionKeys = withoutPorts(connectionsPass);
  for (const auto& [key, value] : connectionKeys.items()) {
    auto taken = merged.find(key);
    if (taken != merged.end() && !sameJsonValue(*taken, value, false)) {
      throw std::runtime_error("attribute \"" + attributeName + "\" writes \"" + key + "\" in both passes");
    }
    merged[key] = value;
  }
  return merged;
}

// The key a short form stands for: "value", or the one key besides "overridden" that a new
// attribute of that kind writes ("enum" for enumerations).
std::string primaryKey(const QKJson& defaults) {
  if (defaults.contains("value")) return "value";
  std::string only;
  for (const auto& [key, value] : defaults.items()) {
    if (key == "overridden") continue;
    if (!only.empty()) return "value";
    only = key;
  }
  return only.empty() ? "value" : only;
}

bool sameOrBothMissing(const QKJson& a, const QKJson& b, const std::string& key) {
  const bool inA = a.contains(key);
  const bool inB = b.contains(key);
  return inA == inB && (!inA || sameJsonValue(a.at(key), b.at(key), false));
}

// The description of one attribute: its primary value alone when everything else is what a
// new attribute writes, else the keys that differ (and the primary value) as an object.
QKJson describeAttribute(const QKJson& packed, const QKJson& defaults) {
  const std::string primary = primaryKey(defaults);
  std::set<std::string> keys;
  for (const auto& [key, value] : packed.items()) keys.insert(key);
  for (const auto& [key, value] : defaults.items()) keys.insert(key);
  bool shortForm = true;
  for (const std::string& key : keys) {
    if (key != primary && !sameOrBothMissing(packed, defaults, key)) shortForm = false;
  }
  const bool hasPrimary = packed.contains(primary);
  // A named object would read as the long form.
  if (shortForm && !(hasPrimary && isNamedObject(packed.at(primary))))
    return hasPrimary ? packed.at(primary) : QKJson();
  QKJson object = QKJson::object();
  if (hasPrimary) object[primary] = packed.at(primary);
  for (const auto& [key, value] : packed.items()) {
    if (key != primary && !sameOrBothMissing(packed, defaults, key)) object[key] = value;
  }
  return object;
}

// The keys a description gives an attribute: the long form as it is, a short form for its
// primary key, null for nothing.
QKJson describedKeys(const QKJson& described, const QKJson& defaults) {
  if (isNamedObject(described)) return described;
  QKJson keys = QKJson::object();
  if (!described.is_null()) keys[primaryKey(defaults)] = described;
  return keys;
}

QKJson connectionPairs(const QKJson& connectionsPass) {
  QKJson pairs = QKJson::array();
  const QKJson& models = member(connectionsPass, kConnectedModels);
  const QKJson& names = member(connectionsPass, kConnectedAttributes);
  if (!models.is_array() || !names.is_array()) return pairs;
  for (std::size_t i = 0; i < models.size() && i < names.size(); ++i) pairs.push_back({models[i], names[i]});
  return pairs;
}

std::vector<std::uint8_t> packBytes(const QKJson& namedMap) {
  msgpack::zone zone;
  msgpack::sbuffer buffer;
  msgpack::pack(buffer, jsonToPackValue(namedMap, zone));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
  return std::vector<std::uint8_t>(bytes, bytes + buffer.size());
}

// --- reading a description -------------------------------------------------------------------

struct DescribedModel {
  std::uint32_t id = 0;
  std::string className;
  const QKJson* json = nullptr;
  const QKModelPackForm* defaults = nullptr;

  std::string where() const { return "model " + std::to_string(id) + " (" + className + ")"; }
  const QKJson& part(const char* key) const { return member(*json, key); }
  // The attribute's default keys of both passes.
  QKJson defaultKeys(const std::string& attribute) const {
    return mergedPasses(member(defaults->attributes, attribute), member(defaults->connections, attribute), attribute);
  }
};

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw std::runtime_error(where + ": " + what);
}

std::uint32_t idOf(const QKJson& value, const std::string& where) {
  if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
      value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    fail(where, "an id must be a whole number from 0 to 4294967295, not " + value.dump());
  }
  return value.get<std::uint32_t>();
}

std::vector<DescribedModel> readModels(const QKJson& description, const QKPackDefaults& defaults) {
  if (!description.is_object() || !description.contains("models") || !description["models"].is_array()) {
    throw std::runtime_error("the description must be an object with a \"models\" array");
  }
  std::vector<DescribedModel> models;
  std::unordered_set<std::uint32_t> ids;
  bool settingsSeen = false;
  for (std::size_t i = 0; i < description["models"].size(); ++i) {
    const QKJson& json = description["models"][i];
    const std::string position = "models[" + std::to_string(i) + "]";
    if (!json.is_object()) fail(position, "a model must be an object");
    for (const auto& [key, value] : json.items()) {
      if (std::find(std::begin(kModelKeys), std::end(kModelKeys), key) == std::end(kModelKeys)) {
        fail(position, "unknown key \"" + key + "\"");
      }
    }
    DescribedModel model;
    model.json = &json;
    model.id = idOf(member(json, "id"), position);
    if (!member(json, "class").is_string()) fail(position, "\"class\" must be a class name");
    model.className = json["class"].get<std::string>();
    if (!defaults.holds(model.className)) fail(position, "no model class is named \"" + model.className + "\"");
    model.defaults = &defaults.of(model.className);
    if (!ids.insert(model.id).second) fail(model.where(), "the id is taken by another model");
    if (model.className == QKModelGeneralSettings::kClassName) {
      if (settingsSeen) fail(model.where(), "a project has one general settings model");
      settingsSeen = true;
    }
    for (const char* part : {"attributes", "connections", "entries", "connectionEntries"}) {
      if (!model.part(part).is_object()) fail(model.where(), "\"" + std::string(part) + "\" must be an object");
    }
    for (const auto& [name, pairs] : model.part("connections").items()) {
      bool wellFormed = pairs.is_array();
      for (const QKJson& pair : pairs) {
        wellFormed = wellFormed && pair.is_array() && pair.size() == 2 && pair[1].is_string();
        if (wellFormed) idOf(pair[0], model.where());
      }
      if (!wellFormed) fail(model.where(), "connections of \"" + name + "\" must be [[model id, \"Attribute\"], ...]");
    }
    const QKJson& children = model.part("children");
    if (json.contains("children") && !children.is_array()) fail(model.where(), "\"children\" must be an array of ids");
    for (const QKJson& child : children) idOf(child, model.where());
    for (const char* part : {"entries", "connectionEntries"}) {
      for (const auto& [name, value] : model.part(part).items()) {
        if (isReserved(name) || model.defaults->attributes.contains(name)) {
          fail(model.where(), "\"" + name + "\" cannot be an entry");
        }
      }
    }
    models.push_back(model);
  }
  return models;
}

// The key names a description uses.
std::set<std::string> namesOf(const std::vector<DescribedModel>& models) {
  std::set<std::string> names = {kConnectedModels, kConnectedAttributes, "children"};
  for (const DescribedModel& model : models) {
    for (const char* part : {"attributes", "connections", "entries", "connectionEntries"}) {
      for (const auto& [name, value] : model.part(part).items()) {
        names.insert(name);
        if (std::string(part) != "connections") collectJsonKeyNames(value, names);
      }
    }
  }
  return names;
}

// The two pack maps of a described model, by names. Each attribute key goes to the pass in
// which a new attribute of its kind writes it; a key that neither pass writes then (curves
// that a new attribute lacks, a reference's target) goes to both, and each pass reads what
// it knows.
void passMaps(const DescribedModel& model, QKJson& attributesMap, QKJson& connectionsMap) {
  attributesMap = {{"id", model.id}, {"Class Name", model.className}};
  connectionsMap = {{"id", model.id}};
  for (const auto& [name, described] : model.part("attributes").items()) {
    const QKJson& newAttributes = member(model.defaults->attributes, name);
    const QKJson newConnections = withoutPorts(member(model.defaults->connections, name));
    QKJson attributeKeys = QKJson::object();
    QKJson connectionKeys = QKJson::object();
    const QKJson keys = describedKeys(described, model.defaultKeys(name));
    for (const auto& [key, value] : keys.items()) {
      const bool inAttributes = newAttributes.contains(key);
      const bool inConnections = newConnections.contains(key);
      if (inAttributes || !inConnections) attributeKeys[key] = value;
      if (inConnections || !inAttributes) connectionKeys[key] = value;
    }
    if (!attributeKeys.empty()) attributesMap[name] = attributeKeys;
    if (!connectionKeys.empty()) connectionsMap[name] = connectionKeys;
  }
  for (const auto& [name, pairs] : model.part("connections").items()) {
    QKJson& keys = connectionsMap[name];
    if (keys.is_null()) keys = QKJson::object();
    QKJson ids = QKJson::array();
    QKJson attributes = QKJson::array();
    for (const QKJson& pair : pairs) {
      ids.push_back(pair[0]);
      attributes.push_back(pair[1]);
    }
    keys[kConnectedModels] = ids;
    keys[kConnectedAttributes] = attributes;
  }
  if (model.part("children").is_array()) connectionsMap["children"] = model.part("children");
  for (const auto& [name, value] : model.part("entries").items()) attributesMap[name] = value;
  for (const auto& [name, value] : model.part("connectionEntries").items()) connectionsMap[name] = value;
}

// Loads one pass of a model through the player's pack reading. When the whole map fails,
// each of its entries is loaded alone to name the one at fault.
void loadPass(const DescribedModel& model, const QKJson& map, int phase) {
  QKModelController* controller = QKModelController::getInstance();
  auto load = [&](const QKJson& part) {
    const std::vector<std::uint8_t> bytes = packBytes(part);
    controller->parsePack(bytes.data(), bytes.size(), phase);
  };
  try {
    load(map);
    return;
  } catch (const std::exception& whole) {
    for (const auto& [key, value] : map.items()) {
      if (key == "id" || key == "Class Name") continue;
      QKJson alone = {{"id", map["id"]}};
      if (map.contains("Class Name")) alone["Class Name"] = map["Class Name"];
      alone[key] = value;
      try {
        load(alone);
      } catch (const std::exception& error) {
        fail(model.where(), "\"" + key + "\": " + error.what() + " (a value of the wrong kind or shape?)");
      }
    }
    fail(model.where(), whole.what());
  }
}

// Every described value must read back as described, else the description says something
// the player does not.
void checkReadBack(const DescribedModel& model, const QKModelPackForm& built) {
  auto mismatch = [&](const std::string& what, const QKJson& described, const QKJson& readBack) {
    fail(model.where(), what + ": described as " + described.dump() + ", reads back as " + readBack.dump());
  };
  for (const auto& [name, described] : model.part("attributes").items()) {
    QKJson expected = model.defaultKeys(name);
    const QKJson keys = describedKeys(described, expected);
    for (const auto& [key, value] : keys.items()) expected[key] = value;
    const QKJson actual = mergedPasses(member(built.attributes, name), member(built.connections, name), name);
    if (!sameJsonValue(expected, actual, true)) {
      mismatch("\"" + name + "\"", described, describeAttribute(actual, model.defaultKeys(name)));
    }
  }
  for (const auto& [name, pairs] : model.part("connections").items()) {
    const QKJson actual = connectionPairs(member(built.connections, name));
    if (!sameJsonValue(pairs, actual, false)) mismatch("connections of \"" + name + "\"", pairs, actual);
  }
  if (model.part("children").is_array()) {
    const QKJson actual = built.children;
    if (!sameJsonValue(model.part("children"), actual, false)) mismatch("\"children\"", model.part("children"), actual);
  }
  for (const char* part : {"entries", "connectionEntries"}) {
    const QKJson& actualEntries = std::string(part) == "entries" ? built.entries : built.connectionEntries;
    for (const auto& [name, described] : model.part(part).items()) {
      const QKJson actual = member(actualEntries, name);
      if (!sameJsonValue(described, actual, true)) mismatch("\"" + name + "\"", described, actual);
    }
  }
}

}  // namespace

QKModelPackForm packFormOf(const QKModel& model) {
  QKModelPackForm form;
  form.className = model.className();
  form.id = model.id();
  msgpack::zone zone;
  QKPackedMap attributesMap(zone);
  model.packAttributes(attributesMap);
  QKPackedMap connectionsMap(zone);
  model.packConnections(connectionsMap);
  QKJson attributes = packedMapToJson(attributesMap);
  QKJson connections = packedMapToJson(connectionsMap);

  std::set<std::string> attributeNames;
  for (const QKBaseAttribute* attribute : model.attributes()) {
    const std::string& name = attribute->name();
    attributeNames.insert(name);
    form.attributes[name] = attributes.contains(name) ? attributes[name] : QKJson::object();
    form.connections[name] = connections.contains(name) ? connections[name] : QKJson::object();
  }
  for (const auto& [name, value] : attributes.items()) {
    if (!isReserved(name) && attributeNames.count(name) == 0) form.entries[name] = value;
  }
  for (const auto& [name, value] : connections.items()) {
    if (name == "children") {
      form.children = value.get<std::vector<std::uint32_t>>();
    } else if (!isReserved(name) && attributeNames.count(name) == 0) {
      form.connectionEntries[name] = value;
    }
  }
  return form;
}

QKPackDefaults QKPackDefaults::capture() {
  QKModelController* controller = QKModelController::getInstance();
  controller->clear();
  QKPackDefaults defaults;
  {
    std::vector<std::shared_ptr<QKModel>> models;
    for (const auto& [className, factory] : controller->registry()) models.push_back(factory());
    defaults.keyNames_ = collectKeyNames(models);
    for (const std::shared_ptr<QKModel>& model : models) defaults.forms_[model->className()] = packFormOf(*model);
  }
  controller->clear();
  rebuildKeyDictionary({});
  return defaults;
}

const QKModelPackForm& QKPackDefaults::of(const std::string& className) const {
  auto found = forms_.find(className);
  if (found == forms_.end()) throw std::runtime_error("no model class is named \"" + className + "\"");
  return found->second;
}

void useKeyNamesOf(const std::vector<std::shared_ptr<QKModel>>& models, const QKPackDefaults& defaults,
                   std::set<std::string> more) {
  std::set<std::string> names = collectKeyNames(models);
  names.insert(defaults.keyNames().begin(), defaults.keyNames().end());
  names.merge(more);
  rebuildKeyDictionaryFor(names);
}

QKJson describeModels(const std::vector<std::shared_ptr<QKModel>>& models, const QKPackDefaults& defaults) {
  QKJson described = QKJson::array();
  for (const std::shared_ptr<QKModel>& model : models) {
    const QKModelPackForm form = packFormOf(*model);
    const QKModelPackForm& fresh = defaults.of(form.className);
    QKJson json = {{"id", form.id}, {"class", form.className}};
    QKJson attributes = QKJson::object();
    QKJson connections = QKJson::object();
    for (const auto& [name, packed] : form.attributes.items()) {
      const QKJson merged = mergedPasses(packed, form.connections[name], name);
      const QKJson newKeys = mergedPasses(member(fresh.attributes, name), member(fresh.connections, name), name);
      attributes[name] = describeAttribute(merged, newKeys);
      QKJson pairs = connectionPairs(form.connections[name]);
      if (!pairs.empty()) connections[name] = pairs;
    }
    json["attributes"] = attributes;
    if (!connections.empty()) json["connections"] = connections;
    if (!form.children.empty()) json["children"] = form.children;
    const std::pair<const char*, const QKJson*> entryParts[] = {{"entries", &form.entries},
                                                                {"connectionEntries", &form.connectionEntries}};
    for (const auto& [part, entries] : entryParts) {
      const QKJson& newEntries = std::string(part) == "entries" ? fresh.entries : fresh.connectionEntries;
      QKJson differing = QKJson::object();
      for (const auto& [name, value] : entries->items()) {
        if (!sameOrBothMissing(*entries, newEntries, name)) differing[name] = value;
      }
      if (!differing.empty()) json[part] = differing;
    }
    described.push_back(json);
  }
  return QKJson{{"models", described}};
}

std::vector<std::shared_ptr<QKModel>> buildDescribedModels(const QKJson& description, const QKPackDefaults& defaults) {
  const std::vector<DescribedModel> models = readModels(description, defaults);
  std::set<std::string> names = namesOf(models);
  names.insert(defaults.keyNames().begin(), defaults.keyNames().end());
  rebuildKeyDictionaryFor(names);

  std::vector<QKJson> attributesMaps(models.size());
  std::vector<QKJson> connectionsMaps(models.size());
  for (std::size_t i = 0; i < models.size(); ++i) passMaps(models[i], attributesMaps[i], connectionsMaps[i]);
  for (std::size_t i = 0; i < models.size(); ++i) loadPass(models[i], attributesMaps[i], 0);
  for (std::size_t i = 0; i < models.size(); ++i) loadPass(models[i], connectionsMaps[i], 1);

  QKModelController* controller = QKModelController::getInstance();
  std::vector<std::shared_ptr<QKModel>> built;
  for (const DescribedModel& model : models) {
    std::shared_ptr<QKModel> loaded = controller->getModel(model.id);
    if (!loaded || loaded->className() != model.className) fail(model.where(), "did not load");
    // Checked on the loaded model: some kinds name ports while they load (a button's port after
    // its "Name", a navigation node's after its stored connections).
    for (const char* part : {"attributes", "connections"}) {
      for (const auto& [name, value] : model.part(part).items()) {
        if (!loaded->hasAttribute(name)) fail(model.where(), "the class has no attribute \"" + name + "\"");
      }
    }
    built.push_back(loaded);
  }
  useKeyNamesOf(controller->registeredModels(), defaults, names);
  for (std::size_t i = 0; i < models.size(); ++i) checkReadBack(models[i], packFormOf(*built[i]));
  return built;
}
