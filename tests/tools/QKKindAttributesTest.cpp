// Every registered class against the table of its attributes in tests/fixtures/kinds: a game of
// one model of the class, built and dumped with the package tool, lists exactly the table's
// attributes in its order with its defaults; a new model of the class (and its copy) has the
// attribute classes, ports, limits, variable parts, flags and empty states that the table gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "model/QKAttributeKind.h"
#include "model/QKBaseAttributeAxes.h"
#include "model/QKBaseAttributeFundamental.h"
#include "model/QKModel.h"
#include "package/QKModelController.h"
#include "package/ZipTestArchive.h"
#include "qkpack/QKPackCommands.h"
#include "qkpack/QKPackDescription.h"
#include "support/TestModels.h"

namespace {

// --- the tables -------------------------------------------------------------------------------

struct KindRow {
  std::string name;
  std::string className;
  QKJson value;
  QKJson props = QKJson::object();
  bool valueFixed = true;
};

struct KindTable {
  QKJson displayName;  // null: not fixed
  std::vector<KindRow> rows;

  std::vector<std::string> names() const {
    std::vector<std::string> names;
    for (const KindRow& row : rows) names.push_back(row.name);
    return names;
  }
  bool has(const std::string& name) const {
    return std::any_of(rows.begin(), rows.end(), [&](const KindRow& row) { return row.name == name; });
  }
};

// The fixture: groups of rows and a row list per class, "@group" standing for a group's rows
// and "$name" for the class's display name.
class KindTables {
 public:
  static KindTables read(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    const QKJson fixture = QKJson::parse(in, nullptr, true, true);
    KindTables tables;
    for (const auto& [className, kind] : fixture.at("kinds").items()) {
      KindTable table;
      table.displayName = kind.at("name");
      appendRows(fixture.at("groups"), kind.at("attributes"), table);
      tables.kinds_.emplace(className, std::move(table));
    }
    return tables;
  }
  const std::map<std::string, KindTable>& kinds() const { return kinds_; }
  bool holds(const std::string& className) const { return kinds_.count(className) != 0; }
  const KindTable& kind(const std::string& className) const { return kinds_.at(className); }

 private:
  static void appendRows(const QKJson& groups, const QKJson& rows, KindTable& table) {
    const std::string displayName = table.displayName.is_string() ? table.displayName.get<std::string>() : "";
    for (const QKJson& row : rows) {
      if (row.is_string()) {
        appendRows(groups, groups.at(row.get<std::string>().substr(1)), table);
        continue;
      }
      KindRow parsed{row.at(0).get<std::string>(), row.at(1).get<std::string>(), row.at(2)};
      if (row.size() > 3) parsed.props = row.at(3);
      if (parsed.name == "$name") parsed.name = displayName;
      // Without a fixed display name the value is not checked.
      if (parsed.value == "$name") {
        parsed.value = displayName;
        parsed.valueFixed = table.displayName.is_string();
      }
      table.rows.push_back(std::move(parsed));
    }
  }

  std::map<std::string, KindTable> kinds_;
};

// Values a one-model game must hold to load at all: an asset's "Collision Group" must be a
// number. Their defaults are checked on a new model instead.
const QKJson kLoadableValues = {{"Collision Group", "-2"}};

// What a new model of every class packs, taken once for all the games.
const QKPackDefaults& packDefaults() {
  static const QKPackDefaults captured = QKPackDefaults::capture();
  return captured;
}

const KindTables& tables() {
  static const KindTables loaded = KindTables::read(QK_TEST_SOURCE_DIR "/fixtures/kinds/kind-attributes.json");
  return loaded;
}

std::string describe(const QKJson& value) { return value.dump(); }

// The value the pack form of an attribute stands for, as a dump's short form takes it.
QKJson primaryValue(const QKJson& packed) {
  for (const char* key : {"value", "enum", "gradients"}) {
    if (packed.contains(key)) return packed.at(key);
  }
  return nullptr;
}

// Gradient stops come in the hash map's order: compare them by position.
QKJson ordered(const QKJson& value) {
  if (!value.is_array() || value.empty() || !value.front().is_object() || !value.front().contains("pos")) return value;
  QKJson sorted = value;
  std::sort(sorted.begin(), sorted.end(),
            [](const QKJson& a, const QKJson& b) { return a.at("pos").get<double>() < b.at("pos").get<double>(); });
  return sorted;
}

bool sameValue(const QKJson& expected, const QKJson& actual) {
  return sameJsonValue(ordered(expected), ordered(actual), true);
}

class Mismatches {
 public:
  explicit Mismatches(std::string where) : where_(std::move(where)) {}
  void add(const std::string& what) { lines_ << "\n  " << what; }
  template <class T>
  void expectEqual(const std::string& what, const T& expected, const T& actual) {
    if (!(expected == actual)) {
      std::ostringstream line;
      line << what << ": expected " << expected << ", is " << actual;
      add(line.str());
    }
  }
  void report() const {
    if (!lines_.str().empty()) ADD_FAILURE() << where_ << lines_.str();
  }

 private:
  std::string where_;
  std::ostringstream lines_;
};

float asFloat(const QKJson& value) { return value.get<float>(); }

// The limits, variable part and empty state of a numeric attribute against the row.
template <class T>
bool checkFundamental(const QKBaseAttribute* attribute, const KindRow& row, Mismatches& out) {
  const auto* numeric = dynamic_cast<const QKBaseAttributeFundamental<T>*>(attribute);
  if (!numeric) return false;
  auto expected = [&](const char* key, T fallback) {
    if (!row.props.contains(key)) return fallback;
    if constexpr (std::is_same_v<T, bool>) return row.props.at(key).get<double>() != 0.0;
    return static_cast<T>(row.props.at(key).get<double>());
  };
  const std::string name = "\"" + row.name + "\" ";
  out.expectEqual(name + "minimum", expected("min", std::numeric_limits<T>::lowest()), numeric->minimum());
  out.expectEqual(name + "maximum", expected("max", std::numeric_limits<T>::max()), numeric->maximum());
  out.expectEqual(name + "variable part", expected("variable", T{}), numeric->variableValue());
  out.expectEqual(name + "may be empty", row.props.value("mayBeEmpty", false), numeric->canBeEmpty());
  out.expectEqual(name + "empty", row.props.value("empty", false), numeric->isEmpty());
  return true;
}

template <class V>
bool checkAxes(const QKBaseAttribute* attribute, const KindRow& row, Mismatches& out) {
  const auto* axes = dynamic_cast<const QKBaseAttributeAxes<V>*>(attribute);
  if (!axes) return false;
  auto perAxis = [&](const char* key, float fallback, std::size_t axis) {
    if (!row.props.contains(key)) return fallback;
    const QKJson& value = row.props.at(key);
    return asFloat(value.is_array() ? value.at(axis) : value);
  };
  const std::string name = "\"" + row.name + "\" ";
  for (std::size_t axis = 0; axis < QKBaseAttributeAxes<V>::kAxisCount; ++axis) {
    const auto member = QKAxes<V>::kMembers[axis];
    const std::string which = name + "axis " + std::to_string(axis) + " ";
    out.expectEqual(which + "minimum", perAxis("min", -FLT_MAX, axis), axes->minimum().*member);
    out.expectEqual(which + "maximum", perAxis("max", FLT_MAX, axis), axes->maximum().*member);
    out.expectEqual(which + "variable part", perAxis("variable", 0.0f, axis), axes->variableValue().*member);
    out.expectEqual(which + "empty", row.props.value("empty", false), axes->canBeEmpty() && axes->isAxisEmpty(axis));
  }
  out.expectEqual(name + "may be empty", row.props.value("mayBeEmpty", false), axes->canBeEmpty());
  return true;
}

const char* portName(QKConnectionKind kind) {
  switch (kind) {
    case kConnectionInput:
      return "input";
    case kConnectionOutput:
      return "output";
    default:
      return "none";
  }
}

// What the dump does not show: attribute class, port, limits, variable part, flags.
void checkAttributeList(const QKModel& model, const KindTable& table, Mismatches& out) {
  const std::vector<QKBaseAttribute*> attributes = model.attributes();
  out.expectEqual<std::size_t>("number of attributes", table.rows.size(), attributes.size());
  for (std::size_t i = 0; i < attributes.size() && i < table.rows.size(); ++i) {
    const QKBaseAttribute* attribute = attributes[i];
    const KindRow& row = table.rows[i];
    if (attribute->name() != row.name) {
      out.add("attribute " + std::to_string(i) + " is \"" + attribute->name() + "\", expected \"" + row.name + "\"");
      continue;
    }
    const std::string name = "\"" + row.name + "\" ";
    out.expectEqual<std::string>(name + "class", row.className, attribute->className());
    out.expectEqual<std::string>(name + "port", row.props.value("port", "none"), portName(attribute->connectionKind()));
    out.expectEqual(name + "multi-connection", !row.props.value("single", false), attribute->multiConnection());
    out.expectEqual(name + "override allowed", row.props.value("overridable", false), attribute->overrideAllowed());
    out.expectEqual<std::int32_t>(name + "variance flag", row.props.value("flag", 0), attribute->flags());
    checkFundamental<std::int32_t>(attribute, row, out) || checkFundamental<std::uint32_t>(attribute, row, out) ||
        checkFundamental<float>(attribute, row, out) || checkFundamental<bool>(attribute, row, out) ||
        checkAxes<engine::Vec2>(attribute, row, out) || checkAxes<engine::Vec3>(attribute, row, out);
  }
}

const QKJson* dumpedModel(const QKJson& dump, std::uint32_t id) {
  for (const QKJson& model : dump.at("models")) {
    if (model.at("id") == id) return &model;
  }
  return nullptr;
}

// A dumped attribute of a new model is its value alone, except a value that reads as an object
// (an empty map), which the dump wraps in {"value": ...}.
QKJson shortForm(const QKJson& dumped) {
  if (isNamedObject(dumped) && dumped.size() == 1 && dumped.contains("value")) return dumped.at("value");
  return dumped;
}

// A row's value against a dumped one: {"model": "Class"} is any model of that class in the dump.
void checkValue(const KindRow& row, const QKJson& actual, const QKJson& dump, Mismatches& out) {
  if (!row.valueFixed) return;
  const QKJson& expected = row.value;
  if (expected.is_object() && expected.contains("model")) {
    const QKJson* target = actual.is_number_unsigned() ? dumpedModel(dump, actual.get<std::uint32_t>()) : nullptr;
    if (!target || target->at("class") != expected.at("model")) {
      out.add("\"" + row.name + "\" refers to " + describe(actual) + ", expected a new " +
              describe(expected.at("model")));
    }
    return;
  }
  if (!sameValue(expected, actual)) {
    out.add("\"" + row.name + "\" is " + describe(actual) + ", expected " + describe(expected));
  }
}

class KindAttributes : public DataLayerTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(KindAttributes, OneModelGameDumpsTheKindsAttributes) {
  const std::string& className = GetParam();
  const KindTable& table = tables().kind(className);
  Mismatches out(className);

  // A new model of the class, and its copy.
  const std::shared_ptr<QKModel> fresh = controller()->registry().at(className)();
  if (!table.displayName.is_null()) out.expectEqual<std::string>("display name", table.displayName, fresh->name());
  checkAttributeList(*fresh, table, out);
  Mismatches copy(className + " (copy)");
  checkAttributeList(*fresh->clone(false, false), table, copy);
  copy.report();
  controller()->clear();
  const QKModelPackForm& freshForm = packDefaults().of(className);

  // A game of one model of the class.
  constexpr std::uint32_t kId = 7;
  QKJson attributes = QKJson::object();
  for (const auto& [name, value] : kLoadableValues.items()) {
    if (table.has(name)) attributes[name] = value;
  }
  const QKJson description = {{"models", {{{"id", kId}, {"class", className}, {"attributes", attributes}}}}};
  ScratchFolder scratch;
  buildGame(description, scratch.file("game"), {QKPackageEncryption::kNone, true}, packDefaults());
  const QKJson dump = dumpGame(scratch.file("game"), packDefaults());
  const QKJson* model = dumpedModel(dump, kId);
  ASSERT_NE(model, nullptr) << className << ": the game does not load the model";

  std::vector<std::string> dumpedNames;
  for (const auto& [name, value] : model->at("attributes").items()) dumpedNames.push_back(name);
  if (dumpedNames != table.names()) {
    out.add("dumped attributes " + QKJson(dumpedNames).dump() + ",\n  expected " + QKJson(table.names()).dump());
  }
  for (const KindRow& row : table.rows) {
    if (!model->at("attributes").contains(row.name)) continue;
    if (attributes.contains(row.name)) {
      checkValue(row, primaryValue(freshForm.attributes.value(row.name, QKJson::object())), dump, out);
    } else {
      checkValue(row, shortForm(model->at("attributes").at(row.name)), dump, out);
    }
  }
  out.report();
}

std::vector<std::string> registeredClassNames() {
  std::vector<std::string> names;
  for (const auto& [className, factory] : QKModelController::getInstance()->registry()) names.push_back(className);
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(EveryRegisteredClass, KindAttributes, ::testing::ValuesIn(registeredClassNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The table covers exactly the registered classes, and the skip list names only classes.
TEST(KindTables, CoverEveryRegisteredClass) {
  std::vector<std::string> tabled;
  for (const auto& [className, table] : tables().kinds()) tabled.push_back(className);
  EXPECT_EQ(tabled, registeredClassNames());
}

}  // namespace
