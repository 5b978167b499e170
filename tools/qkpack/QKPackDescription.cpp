#include "qkpack/QKPackDescription.h"

#include <algorithm>
#include <limits>
#include <map>
#include <msgpack.hpp>
#include <set>
#include <stdexcept>
#include <typeinfo>
#include <unordered_map>

#include "model/QKModel.h"
#include "model/QKPackedMap.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelObjectButtons.h"
#include "package/QKKeyDictionary.h"
#include "package/QKModelController.h"
#include "package/QKPackageWriter.h"
#include "qkpack/QKPackMessages.h"
#include "qkpack/QKPackPlayWarnings.h"

namespace {

using qkpack::expectsGiven;
using qkpack::inQuotes;
using qkpack::shortened;
using qkpack::shown;

// The connections-pass keys of a port: they travel in the model's "connections".
constexpr char kConnectedModels[] = "connectedModels";
constexpr char kConnectedAttributes[] = "connectedAttributes";

// The keys of a model description.
constexpr const char* kModelKeys[] = {"id",       "class",   "attributes",       "connections",
                                      "children", "entries", "connectionEntries"};
// Entries whose maps are keyed by runtime ids, which no key dictionary names: the navigation
// attribute tables of screens and 3D scenes, and the children's positions along a level path.
const std::set<std::string> kIdKeyedEntries = {"navAttrs", "childrenPosMap"};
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

// --- what an attribute expects -------------------------------------------------------------------

// What the attribute kinds read, as a description writes it: the one place that names what a
// kind expects under its value key. A kind's "variableValue" expects what its value does.
struct KindExpectation {
  const char* attributeClass;
  const char* valueKey;
  const char* expects;
  bool reference;  // the value names another model by its id
};

constexpr char kIntegerRange[] = "an integer from -2147483648 to 2147483647";
constexpr char kUnsignedRange[] = "an integer from 0 to 4294967295";

constexpr KindExpectation kKindExpectations[] = {
    {"QKAttributeInt", "value", kIntegerRange, false},
    {"QKAttributeKey", "value", "a key code, an integer from -2147483648 to 2147483647", false},
    {"QKAttributeUInt", "value", kUnsignedRange, false},
    {"QKAttributeFloat", "value", "a number", false},
    {"QKAttributeDouble", "value", "a number", false},
    {"QKAttributeBool", "value", "true or false", false},
    {"QKAttributeFrameEdgeState", "enum", "an enumerator, an integer from -2147483648 to 2147483647", false},
    {"QKAttributeOrientation", "enum", "an enumerator, an integer from -2147483648 to 2147483647", false},
    {"QKAttributeScreenAdjustment", "enum", "an enumerator, an integer from -2147483648 to 2147483647", false},
    {"QKAttributeString", "value", "a text", false},
    {"QKAttributeStringList", "value", "a text", false},
    {"QKAttributeStringMap", "value", "a text map, {\"$map\": {\"text\": \"text\", ...}}", false},
    {"QKAttributeRect", "value", "[x, y, width, height]", false},
    {"QKAttributeSize", "value", "[width, height]", false},
    {"QKAttributePoint", "value", "[x, y]", false},
    {"QKAttributeVector3D", "value", "[x, y, z]", false},
    {"QKAttributeColor", "value", "[r, g, b, a]", false},
    {"QKAttributeGradient", "gradients", "[{\"pos\": position, \"color\": [r, g, b, a]}, ...]", false},
    {"QKAttributeSprite", "value", "the id of a sprite container (QKModelSpriteContainer)", true},
    {"QKAttributeSound", "value", "the id of a sound (QKModelSound)", true},
    {"QKAttributeAnimation", "value", "the id of an animation (QKModelAnimation)", true},
    {"QKAttributeShape", "value", "the id of a polygon or a circle (QKModelPolygon, QKModelCircle)", true},
    {"QKAttributeObject", "value", "the id of an object (QKModelObject or a kind of it)", true},
    {"QKAttributeAsset", "value", "the id of an asset (QKModelAsset or a kind of it)", true},
    {"QKAttributeObjectAsset", "value", "the id of an asset object (QKModelObjectAsset or a kind of it)", true},
    {"QKAttributeEntity", "value", "the id of a 3D entity (QKModelEntity or a kind of it)", true},
    {"QKAttributeEntityAsset", "value", "the id of an entity asset (QKModelEntityAsset)", true},
    {"QKAttributeMesh", "value", "the id of a mesh (QKModelMesh)", true},
    {"QKAttribute", "value", "null: a port holds no value", false},
    {"QKAttributeParticlesEmitters", "value", "null: the emitters are the model's children", false},
};

// The keys that the kinds share besides their value.
struct KeyExpectation {
  const char* key;
  const char* expects;
};

constexpr char kTrueOrFalse[] = "true or false";
constexpr char kCurves[] =
    "a list of curves, [{\"state\": animation id, \"animation\": {\"points\": [[time, value], [in, out], ...], "
    "\"preset\": integer}}, ...]";

constexpr KeyExpectation kKeyExpectations[] = {
    {"overridden", kTrueOrFalse}, {"isEmpty", kTrueOrFalse},  {"isXEmpty", kTrueOrFalse},
    {"isYEmpty", kTrueOrFalse},   {"isZEmpty", kTrueOrFalse}, {"animations", kCurves},
    {"animationsX", kCurves},     {"animationsY", kCurves},   {"animationsZ", kCurves},
};

const KindExpectation* kindExpectation(const std::string& attributeClass) {
  for (const KindExpectation& kind : kKindExpectations) {
    if (attributeClass == kind.attributeClass) return &kind;
  }
  return nullptr;
}

// What an attribute of the class expects under the key; null for a key no kind reads.
const char* expectationOf(const std::string& attributeClass, const std::string& key) {
  if (const KindExpectation* kind = kindExpectation(attributeClass)) {
    if (key == kind->valueKey || key == "variableValue") return kind->expects;
  }
  for (const KeyExpectation& shared : kKeyExpectations) {
    if (key == shared.key) return shared.expects;
  }
  return nullptr;
}

// An attribute, or one key of its long form.
std::string attributeSubject(const std::string& attribute, const std::string& key, const std::string& primary) {
  return key == primary ? inQuotes(attribute) : inQuotes(attribute) + " key " + inQuotes(key);
}

// --- reading a description -------------------------------------------------------------------

std::string positionOf(std::size_t index) { return "models[" + std::to_string(index) + "]"; }

// A model as messages name it: `model 3 "Menu" (QKModelScreen, models[2])`, the place in the
// description left out for a model that the description does not hold.
std::string modelTitle(std::uint32_t id, const std::string& name, const std::string& className,
                       const std::string& position) {
  std::string title = "model " + std::to_string(id);
  if (!name.empty()) title += " " + inQuotes(name);
  return title + " (" + className + (position.empty() ? "" : ", " + position) + ")";
}

struct DescribedModel {
  std::size_t index = 0;
  std::uint32_t id = 0;
  std::string className;
  std::string name;  // the "Name" the model gets: the described one, else the class's
  const QKJson* json = nullptr;
  const QKModelPackForm* defaults = nullptr;

  std::string where() const { return modelTitle(id, name, className, positionOf(index)); }
  const QKJson& part(const char* key) const { return member(*json, key); }
  // The attribute's default keys of both passes.
  QKJson defaultKeys(const std::string& attribute) const {
    return mergedPasses(member(defaults->attributes, attribute), member(defaults->connections, attribute), attribute);
  }
  // The attribute's class name; empty for one the class does not make (a port named at load).
  std::string attributeClass(const std::string& attribute) const {
    auto found = defaults->attributeClasses.find(attribute);
    return found == defaults->attributeClasses.end() ? std::string() : found->second;
  }
};

// The described models and where to find each by id.
struct Description {
  std::vector<DescribedModel> models;
  std::unordered_map<std::uint32_t, std::size_t> byId;

  // A model the messages name by its id: a described one, else one the load made.
  std::string titleOf(std::uint32_t id) const {
    auto found = byId.find(id);
    if (found != byId.end()) return models[found->second].where();
    std::shared_ptr<QKModel> made = QKModelController::getInstance()->getModel(id);
    return made ? modelTitle(id, made->name(), made->className(), "") : "model " + std::to_string(id);
  }
};

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw QKDescriptionError(where + ": " + what);
}

std::uint32_t idOf(const QKJson& value, const std::string& where, const std::string& subject) {
  if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
      value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    fail(where, expectsGiven(subject, kUnsignedRange, value));
  }
  return value.get<std::uint32_t>();
}

// The "Name" a described model gets.
std::string nameOf(const QKJson& json, const QKModelPackForm& defaults) {
  const QKJson& described = member(member(json, "attributes"), "Name");
  const QKJson& given = isNamedObject(described) ? member(described, "value") : described;
  if (given.is_string()) return given.get<std::string>();
  const QKJson& fresh = member(member(defaults.attributes, "Name"), "value");
  return fresh.is_string() ? fresh.get<std::string>() : std::string();
}

Description readModels(const QKJson& description, const QKPackDefaults& defaults) {
  if (!description.is_object() || !description.contains("models") || !description["models"].is_array()) {
    throw QKDescriptionError(
        expectsGiven("the description", "an object with a \"models\" array",
                     description.is_object() ? QKJson(description.value("models", QKJson())) : description));
  }
  Description read;
  bool settingsSeen = false;
  for (std::size_t i = 0; i < description["models"].size(); ++i) {
    const QKJson& json = description["models"][i];
    const std::string position = positionOf(i);
    if (!json.is_object()) fail(position, expectsGiven("a model", "an object", json));
    for (const auto& [key, value] : json.items()) {
      if (std::find(std::begin(kModelKeys), std::end(kModelKeys), key) == std::end(kModelKeys)) {
        fail(position, "unknown key " + inQuotes(key));
      }
    }
    DescribedModel model;
    model.index = i;
    model.json = &json;
    model.id = idOf(member(json, "id"), position, "\"id\"");
    if (!member(json, "class").is_string())
      fail(position, expectsGiven("\"class\"", "a class name", member(json, "class")));
    model.className = json["class"].get<std::string>();
    if (!defaults.holds(model.className)) fail(position, "no model class is named " + inQuotes(model.className));
    model.defaults = &defaults.of(model.className);
    for (const char* part : {"attributes", "connections", "entries", "connectionEntries"}) {
      if (!model.part(part).is_object()) {
        fail(model.where(), expectsGiven("\"" + std::string(part) + "\"", "an object", model.part(part)));
      }
    }
    model.name = nameOf(json, *model.defaults);
    auto taken = read.byId.find(model.id);
    if (taken != read.byId.end()) fail(model.where(), "the id is taken by " + read.models[taken->second].where());
    if (model.className == QKModelGeneralSettings::kClassName) {
      if (settingsSeen) fail(model.where(), "a project has one general settings model");
      settingsSeen = true;
    }
    for (const auto& [name, pairs] : model.part("connections").items()) {
      const std::string subject = "connections of " + inQuotes(name);
      bool wellFormed = pairs.is_array();
      for (const QKJson& pair : pairs) {
        wellFormed = wellFormed && pair.is_array() && pair.size() == 2 && pair[1].is_string();
        if (wellFormed) idOf(pair[0], model.where(), "the model id of a connection of " + inQuotes(name));
      }
      if (!wellFormed) fail(model.where(), expectsGiven(subject, "[[model id, \"Input\"], ...]", pairs));
    }
    const QKJson& children = model.part("children");
    if (json.contains("children") && !children.is_array()) {
      fail(model.where(), expectsGiven("\"children\"", "an array of ids", children));
    }
    for (const QKJson& child : children) idOf(child, model.where(), "a child id");
    for (const char* part : {"entries", "connectionEntries"}) {
      for (const auto& [name, value] : model.part(part).items()) {
        if (isReserved(name) || model.defaults->attributes.contains(name)) {
          fail(model.where(), inQuotes(name) + " cannot be an entry");
        }
      }
    }
    read.byId.emplace(model.id, read.models.size());
    read.models.push_back(model);
  }
  return read;
}

// A model among its own descendants would be loaded as a child of itself: refused, naming the
// cycle from the model that is its own ancestor. Walked without recursion, as chains of
// children may be as long as the description.
void refuseChildCycles(const Description& read) {
  enum class Walk { kNotYet, kUnder, kDone };
  std::vector<Walk> state(read.models.size(), Walk::kNotYet);
  // The models from the walk's start to the one walked, each with its next child to walk.
  std::vector<std::pair<std::size_t, std::size_t>> path;
  for (std::size_t start = 0; start < read.models.size(); ++start) {
    if (state[start] != Walk::kNotYet) continue;
    path.emplace_back(start, 0);
    state[start] = Walk::kUnder;
    while (!path.empty()) {
      auto& [index, next] = path.back();
      const QKJson& children = read.models[index].part("children");
      if (!children.is_array() || next == children.size()) {
        state[index] = Walk::kDone;
        path.pop_back();
        continue;
      }
      const auto found = read.byId.find(children[next++].get<std::uint32_t>());
      if (found == read.byId.end() || state[found->second] == Walk::kDone) continue;
      const std::size_t child = found->second;
      if (state[child] == Walk::kUnder) {
        std::string cycle;
        bool inCycle = false;
        for (const auto& [walked, unused] : path) {
          inCycle = inCycle || walked == child;
          if (inCycle) cycle += std::to_string(read.models[walked].id) + " → ";
        }
        const DescribedModel& ancestor = read.models[child];
        fail(ancestor.where(), "\"children\": model " + std::to_string(ancestor.id) + " is its own ancestor (" +
                                   shortened(cycle + std::to_string(ancestor.id)) + ")");
      }
      state[child] = Walk::kUnder;
      path.emplace_back(child, 0);
    }
  }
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

// Loads one pass map of a model through the player's pack reading; throws what it throws.
void loadPassMap(const QKJson& map, int phase) {
  const std::vector<std::uint8_t> bytes = packBytes(map);
  QKModelController::getInstance()->parsePack(bytes.data(), bytes.size(), phase);
}

// The map of one entry of a model's pass alone, with the model's identity.
QKJson passMapOf(const QKJson& map, const std::string& entry, const QKJson& value) {
  QKJson alone = {{"id", map["id"]}};
  if (map.contains("Class Name")) alone["Class Name"] = map["Class Name"];
  alone[entry] = value;
  return alone;
}

bool fails(const QKJson& map, int phase) {
  try {
    loadPassMap(map, phase);
    return false;
  } catch (const std::exception&) {
    return true;
  }
}

// Why one entry of a model's pass fails to load. A value of the wrong msgpack type is named
// with what the attribute's kind expects under the key at fault and what the description
// gave there; any other failure with its own text.
std::string entryFailure(const DescribedModel& model, const QKJson& map, const std::string& entry,
                         const QKJson& passValue, int phase, const std::exception& error) {
  const QKJson& described = member(model.part("attributes"), entry);
  const bool attribute = model.part("attributes").contains(entry);
  if (attribute && dynamic_cast<const std::bad_cast*>(&error) != nullptr) {
    const QKJson defaults = model.defaultKeys(entry);
    const std::string primary = primaryKey(defaults);
    const QKJson keys = describedKeys(described, defaults);
    const std::string attributeClass = model.attributeClass(entry);
    // The key at fault: the one that fails alone.
    for (const auto& [key, value] : keys.items()) {
      if (!passValue.contains(key) || !fails(passMapOf(map, entry, {{key, passValue[key]}}), phase)) continue;
      const char* expects = expectationOf(attributeClass, key);
      const std::string subject = attributeSubject(entry, key, primary);
      if (expects != nullptr) return expectsGiven(subject, expects, value);
      return subject + ", given " + shown(value) + ": " + error.what();
    }
  }
  const std::string subject = attribute ? inQuotes(entry) : "the entry " + inQuotes(entry);
  return subject + ", given " + shown(attribute ? described : passValue) + ": " + error.what();
}

// Loads one pass of a model through the player's pack reading. When the whole map fails,
// each of its entries is loaded alone to name the one at fault.
void loadPass(const DescribedModel& model, const QKJson& map, int phase) {
  try {
    loadPassMap(map, phase);
    return;
  } catch (const std::exception& whole) {
    for (const auto& [key, value] : map.items()) {
      if (key == "id" || key == "Class Name") continue;
      try {
        loadPassMap(passMapOf(map, key, value), phase);
      } catch (const std::exception& error) {
        fail(model.where(), entryFailure(model, map, key, value, phase, error));
      }
    }
    fail(model.where(), whole.what());
  }
}

// Why an attribute reads back otherwise than described: the first described key that does,
// what the kind expects there, what was given and what came back. A reference names the model
// that its id names, if any.
std::string attributeMismatch(const Description& description, const DescribedModel& model, const std::string& name,
                              const QKJson& described, const QKJson& expected, const QKJson& actual) {
  const QKJson defaults = model.defaultKeys(name);
  const std::string primary = primaryKey(defaults);
  const std::string attributeClass = model.attributeClass(name);
  const QKJson keys = describedKeys(described, defaults);
  for (const auto& [key, given] : keys.items()) {
    if (actual.contains(key) && sameJsonValue(expected.at(key), actual.at(key), true)) continue;
    const std::string subject = attributeSubject(name, key, primary);
    const char* expects = expectationOf(attributeClass, key);
    if (expects == nullptr) {
      return subject + ", given " + shown(given) + ": " +
             (attributeClass.empty() ? std::string("the attribute") : "a " + attributeClass) + " reads no such key";
    }
    std::string text = expectsGiven(subject, expects, given);
    const KindExpectation* kind = kindExpectation(attributeClass);
    if (kind != nullptr && kind->reference && key == kind->valueKey && given.is_number_unsigned() &&
        given.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
      const std::uint32_t id = given.get<std::uint32_t>();
      if (!QKModelController::getInstance()->getModel(id)) return text + ", which no model has";
      return text + ", which is " + description.titleOf(id);
    }
    return text +
           (actual.contains(key) ? ", which reads back as " + shown(actual.at(key)) : ", which it does not keep");
  }
  return inQuotes(name) + ": described as " + shown(described) + ", reads back as " +
         shown(describeAttribute(actual, defaults));
}

// Why a port's connections read back otherwise than described: the connection that could not
// be made, and why.
std::string connectionsMismatch(const Description& description, const QKModel& loaded, const std::string& port,
                                const QKJson& pairs, const QKJson& actual) {
  const QKBaseAttribute* source = loaded.findAttribute(port);
  const std::string subject = "connections of " + inQuotes(port);
  if (source != nullptr && source->connectionKind() != kConnectionOutput) {
    return subject + ": " + inQuotes(port) +
           (source->connectionKind() == kConnectionInput ? " is an input" : " is a value") + ", not an output" +
           "; connections are listed under the output they leave from";
  }
  QKModelController* controller = QKModelController::getInstance();
  for (const QKJson& pair : pairs) {
    const std::uint32_t id = pair[0].get<std::uint32_t>();
    const std::string input = pair[1].get<std::string>();
    const std::string connection = "connection " + shown(pair) + " of " + inQuotes(port);
    std::shared_ptr<QKModel> target = controller->getModel(id);
    if (!target) return connection + ": no model has the id " + std::to_string(id);
    const QKBaseAttribute* attribute = target->findAttribute(input);
    if (attribute == nullptr)
      return connection + ": " + description.titleOf(id) + " has no attribute " + inQuotes(input);
    if (attribute->connectionKind() != kConnectionInput) {
      return connection + ": " + inQuotes(input) + " of " + description.titleOf(id) + " is " +
             (attribute->connectionKind() == kConnectionOutput ? "an output" : "a value") + ", not an input";
    }
  }
  if (source != nullptr && !source->multiConnection() && pairs.size() > 1) {
    return expectsGiven(subject, "one connection (the port keeps the last it is given)", pairs);
  }
  return subject + ": described as " + shown(pairs) + ", reads back as " + shown(actual);
}

// Every described value must read back as described, else the description says something
// the player does not.
void checkReadBack(const Description& description, const DescribedModel& model, const QKModel& loaded,
                   const QKModelPackForm& built) {
  for (const auto& [name, described] : model.part("attributes").items()) {
    QKJson expected = model.defaultKeys(name);
    const QKJson keys = describedKeys(described, expected);
    for (const auto& [key, value] : keys.items()) expected[key] = value;
    const QKJson actual = mergedPasses(member(built.attributes, name), member(built.connections, name), name);
    if (!sameJsonValue(expected, actual, true)) {
      fail(model.where(), attributeMismatch(description, model, name, described, expected, actual));
    }
  }
  for (const auto& [name, pairs] : model.part("connections").items()) {
    const QKJson actual = connectionPairs(member(built.connections, name));
    if (!sameJsonValue(pairs, actual, false)) {
      fail(model.where(), connectionsMismatch(description, loaded, name, pairs, actual));
    }
  }
  if (model.part("children").is_array()) {
    const QKJson actual = built.children;
    if (!sameJsonValue(model.part("children"), actual, false)) {
      for (const QKJson& child : model.part("children")) {
        if (!QKModelController::getInstance()->getModel(child.get<std::uint32_t>())) {
          fail(model.where(), "child " + shown(child) + " of \"children\": no model has the id " + shown(child));
        }
      }
      fail(model.where(),
           "\"children\": described as " + shown(model.part("children")) + ", reads back as " + shown(actual));
    }
  }
  for (const char* part : {"entries", "connectionEntries"}) {
    const QKJson& actualEntries = std::string(part) == "entries" ? built.entries : built.connectionEntries;
    for (const auto& [name, described] : model.part(part).items()) {
      const QKJson actual = member(actualEntries, name);
      if (!sameJsonValue(described, actual, true)) {
        fail(model.where(),
             "the entry " + inQuotes(name) + ": described as " + shown(described) + ", reads back as " + shown(actual));
      }
    }
  }
}

// The output port a model names after its "Name" once loaded (a button's, an event observer's),
// and what messages call such a model.
struct PortNamedAfterModel {
  const QKAttribute* port = nullptr;  // null for a model without one
  const char* kind = nullptr;         // "button"
  const char* aKind = nullptr;        // "a button"
};

PortNamedAfterModel portNamedAfterModel(const QKModel& model) {
  if (const auto* button = dynamic_cast<const QKBaseModelObjectButton*>(&model)) {
    return {button->outputPort(), "button", "a button"};
  }
  if (const auto* observer = dynamic_cast<const QKBaseModelObjectEventObserver*>(&model)) {
    return {observer->connectionAttribute(), "event observer", "an event observer"};
  }
  return {};
}

// A port takes its model's "Name" in the attributes pass; an empty one is no key name, so the
// port could not be stored (nor its connection read).
void checkPortName(const DescribedModel& model, const QKModel& loaded) {
  const PortNamedAfterModel named = portNamedAfterModel(loaded);
  if (named.port == nullptr || !named.port->name().empty()) return;
  const QKJson& connections = model.part("connections");
  std::string connectedUnder;  // a name the description puts the connection under
  for (const auto& [name, pairs] : connections.items()) {
    if (!name.empty()) connectedUnder = name;
  }
  const std::string what = std::string("the \"Name\" is empty, and ") + named.aKind +
                           "'s port is its \"Name\": the packs cannot store a port without a name; give the " +
                           named.kind;
  if (!connectedUnder.empty()) {
    fail(model.where(), what + " the \"Name\" " + inQuotes(connectedUnder) + ", the name its connection is under");
  }
  fail(model.where(),
       what + (connections.empty() ? " a \"Name\"" : " a \"Name\" and put its connection under that name"));
}

// What a connection under a name the model has no port of means for a model whose one port is
// its "Name".
std::string portNameHint(const QKModel& model, const char* part) {
  const PortNamedAfterModel named = portNamedAfterModel(model);
  if (named.port == nullptr || std::string(part) != "connections") return std::string();
  const std::string port = inQuotes(named.port->name());
  return std::string(": ") + named.aKind + "'s port is its \"Name\", here " + port + "; put the connection under " +
         port + ", or name the " + named.kind + " after the port";
}

}  // namespace

const char* attributeKindExpectation(const std::string& attributeClass) {
  const KindExpectation* kind = kindExpectation(attributeClass);
  return kind == nullptr ? nullptr : kind->expects;
}

QKModelPackForm packFormOf(const QKModel& model) {
  QKModelPackForm form;
  form.className = model.className();
  form.id = model.id();
  msgpack::zone zone;
  QKPackedMap attributesMap(zone);
  model.packAttributes(attributesMap);
  QKPackedMap connectionsMap(zone);
  model.packConnections(connectionsMap);
  QKJson attributes = packedMapToJson(attributesMap, kIdKeyedEntries);
  QKJson connections = packedMapToJson(connectionsMap);

  // The model's own list, as its packs write it: a kind may list more (an entity proxy lists
  // its entity asset's attributes as its own), and those are no attributes of its packs.
  std::set<std::string> attributeNames;
  for (unsigned i = 0; const QKBaseAttribute* attribute = model.attributeAt(i); ++i) {
    const std::string& name = attribute->name();
    attributeNames.insert(name);
    form.attributeClasses[name] = attribute->className();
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

std::vector<std::shared_ptr<QKModel>> buildDescribedModels(const QKJson& description, const QKPackDefaults& defaults,
                                                           std::vector<std::string>* warnings) {
  const Description read = readModels(description, defaults);
  refuseChildCycles(read);
  const std::vector<DescribedModel>& models = read.models;
  std::set<std::string> names = namesOf(models);
  names.insert(defaults.keyNames().begin(), defaults.keyNames().end());
  rebuildKeyDictionaryFor(names);

  std::vector<QKJson> attributesMaps(models.size());
  std::vector<QKJson> connectionsMaps(models.size());
  for (std::size_t i = 0; i < models.size(); ++i) passMaps(models[i], attributesMaps[i], connectionsMaps[i]);
  QKModelController* controller = QKModelController::getInstance();
  for (std::size_t i = 0; i < models.size(); ++i) loadPass(models[i], attributesMaps[i], 0);
  for (const DescribedModel& model : models) {
    if (std::shared_ptr<QKModel> loaded = controller->getModel(model.id)) checkPortName(model, *loaded);
  }
  for (std::size_t i = 0; i < models.size(); ++i) loadPass(models[i], connectionsMaps[i], 1);

  std::vector<std::shared_ptr<QKModel>> built;
  for (const DescribedModel& model : models) {
    std::shared_ptr<QKModel> loaded = controller->getModel(model.id);
    if (!loaded || loaded->className() != model.className) fail(model.where(), "did not load");
    // Checked on the loaded model: some kinds name ports while they load (a button's port after
    // its "Name", a navigation node's after its stored connections).
    for (const char* part : {"attributes", "connections"}) {
      for (const auto& [name, value] : model.part(part).items()) {
        if (!loaded->hasAttribute(name)) {
          fail(model.where(), "the class has no attribute " + inQuotes(name) + portNameHint(*loaded, part));
        }
      }
    }
    built.push_back(loaded);
  }
  useKeyNamesOf(controller->registeredModels(), defaults, names);
  for (std::size_t i = 0; i < models.size(); ++i) checkReadBack(read, models[i], *built[i], packFormOf(*built[i]));
  if (warnings != nullptr) {
    std::vector<QKBuiltModel> checked;
    for (const DescribedModel& model : models) {
      checked.push_back({model.id, model.className, model.where(), &model.part("attributes"), &model.part("entries")});
    }
    addPlayWarnings(checked, *warnings);
  }
  return built;
}
