// A model kind's attributes, declared once as a table: each row gives an attribute's name, its
// class, where it stands, its port, its flags, its override permission and the defaults and
// limits a new model gives it. The table is the kind's generated base:
//
//   inline constexpr auto kSpawnerAttributes = qkAttributeTable(
//       qkRow<QKAttributeBool>("Enabled").input(),
//       qkRow<QKAttribute>("Object").output(),
//       qkRow<QKAttributeFloat>("Spawn Rate").variance().value(1.0f));
//
//   class QKBaseModelComponentSpawner : public QKAttributeLevel<QKModelComponent, kSpawnerAttributes> {
//    public:
//     using QKAttributeLevel::QKAttributeLevel;
//     float randomSpawnRate() const { return attr<"Spawn Rate">()->randomizedValue(); }
//   };
//
// A new model makes the rows' attributes after those of the classes above, in row order, and
// presets them; a copy finds them again by name (the copied attributes carry their values).
// attr<"Name">() is the typed accessor: a name that no table of the class or above it holds is
// a compile error. The attribute list, not the table, decides order, lookup and packing.
//
// Rows that describe an attribute a class above made:
//   .inherited()          the row presets the inherited attribute of that name (a kind's own
//                         default for it); a copy finds it by name as usual;
//   .renames("Old")       the inherited attribute "Old" takes the row's name; the class above
//                         still reaches it under its old name, in new models and copies alike.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "model/QKBaseAttribute.h"
#include "model/QKModel.h"

// A name given as a template argument: attr<"Spawn Rate">().
template <std::size_t N>
struct QKAttributeName {
  char text[N]{};
  constexpr QKAttributeName(const char (&name)[N]) { std::copy_n(name, N, text); }  // NOLINT: implicit by design
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// The values a row can preset: the attribute's value type, texts as string views, and nothing
// for attributes without a value (ports, model references).
struct QKNoRowValue {
  constexpr bool operator==(const QKNoRowValue&) const = default;
};

template <class A, class = void>
struct QKRowValueOf {
  using type = QKNoRowValue;
};
// Texts become string views; values that cannot stand in a constant table (maps) give none.
template <class A>
struct QKRowValueOf<A, std::void_t<typename A::ValueType>> {
  using Stored = typename A::ValueType;
  using type = std::conditional_t<std::is_same_v<Stored, std::string>, std::string_view,
                                  std::conditional_t<std::is_trivially_destructible_v<Stored>, Stored, QKNoRowValue>>;
};

template <class A>
struct QKAttributeRow {
  using Attribute = A;
  using Value = typename QKRowValueOf<A>::type;

  std::string_view name;
  std::string_view renamedFrom{};  // the inherited attribute this row renames
  std::string_view beforeName{};   // a new attribute stands before this one (else at the end)
  std::string_view afterName{};    // ... or after this one
  bool inheritedRow = false;       // made by a class above; the row presets it
  bool anyClassRow = false;        // a copy finds it by name whatever its class
  QKConnectionKind port = kConnectionNone;
  bool singleConnection = false;
  bool overrideAllowed = false;
  std::int32_t flags = 0;
  bool canBeEmpty = false;
  bool startsEmpty = false;
  bool hasValue = false;
  bool hasMinimum = false;
  bool hasMaximum = false;
  bool hasVariable = false;
  Value defaultValue{};
  Value minimumValue{};
  Value maximumValue{};
  Value variableValue{};

  // Connection kind 1 / 2.
  constexpr QKAttributeRow input() const {
    return with([](QKAttributeRow& r) { r.port = kConnectionInput; });
  }
  constexpr QKAttributeRow output() const {
    return with([](QKAttributeRow& r) { r.port = kConnectionOutput; });
  }
  // Multi-connection off: a new connection first drops the existing ones.
  constexpr QKAttributeRow single() const {
    return with([](QKAttributeRow& r) { r.singleConnection = true; });
  }
  constexpr QKAttributeRow overridable() const {
    return with([](QKAttributeRow& r) { r.overrideAllowed = true; });
  }
  // The variance flag: the attribute offers a random variable part.
  constexpr QKAttributeRow variance() const {
    return with([](QKAttributeRow& r) { r.flags = QKBaseAttribute::kVarianceFlag; });
  }
  // May be empty; with startsEmpty, empty from the start.
  constexpr QKAttributeRow mayBeEmpty() const {
    return with([](QKAttributeRow& r) { r.canBeEmpty = true; });
  }
  constexpr QKAttributeRow empty() const {
    return with([](QKAttributeRow& r) { r.canBeEmpty = r.startsEmpty = true; });
  }
  constexpr QKAttributeRow value(Value v) const {
    return with([v](QKAttributeRow& r) { r.hasValue = true, r.defaultValue = v; });
  }
  constexpr QKAttributeRow min(Value v) const {
    return with([v](QKAttributeRow& r) { r.hasMinimum = true, r.minimumValue = v; });
  }
  constexpr QKAttributeRow max(Value v) const {
    return with([v](QKAttributeRow& r) { r.hasMaximum = true, r.maximumValue = v; });
  }
  constexpr QKAttributeRow range(Value low, Value high) const { return min(low).max(high); }
  constexpr QKAttributeRow variable(Value v) const {
    return with([v](QKAttributeRow& r) { r.hasVariable = true, r.variableValue = v; });
  }
  constexpr QKAttributeRow before(std::string_view anchor) const {
    return with([anchor](QKAttributeRow& r) { r.beforeName = anchor; });
  }
  constexpr QKAttributeRow after(std::string_view anchor) const {
    return with([anchor](QKAttributeRow& r) { r.afterName = anchor; });
  }
  constexpr QKAttributeRow inherited() const {
    return with([](QKAttributeRow& r) { r.inheritedRow = true; });
  }
  constexpr QKAttributeRow renames(std::string_view oldName) const {
    return with([oldName](QKAttributeRow& r) { r.renamedFrom = oldName, r.inheritedRow = true; });
  }
  constexpr QKAttributeRow anyClass() const {
    return with([](QKAttributeRow& r) { r.anyClassRow = true; });
  }

 private:
  template <class Change>
  constexpr QKAttributeRow with(Change change) const {
    QKAttributeRow copy = *this;
    change(copy);
    return copy;
  }
};

template <class A>
constexpr QKAttributeRow<A> qkRow(std::string_view name) {
  return QKAttributeRow<A>{name};
}

template <class... Rows>
constexpr std::tuple<Rows...> qkAttributeTable(Rows... rows) {
  return std::tuple<Rows...>(rows...);
}

namespace qk::table {

// Presets a new attribute as its row says: port, flags, empty state, limits, then the value
// and the variable part, all without notification.
template <class Row>
void preset(typename Row::Attribute& attribute, const Row& row) {
  using A = typename Row::Attribute;
  if (row.port != kConnectionNone) attribute.setConnectionKind(row.port, true);
  if (row.singleConnection) attribute.setMultiConnection(false);
  if (row.overrideAllowed) attribute.setOverrideAllowed(true);
  if (row.flags != 0) attribute.setFlags(row.flags);
  if constexpr (requires(A & a) { a.setCanBeEmpty(true, true); }) {
    if (row.canBeEmpty) attribute.setCanBeEmpty(true, true);
  } else if constexpr (requires(A & a) { a.setCanBeEmpty(true); }) {
    if (row.canBeEmpty) attribute.setCanBeEmpty(true);
  }
  if constexpr (requires(A & a) { a.setEmpty(true, true); }) {
    if (row.startsEmpty) attribute.setEmpty(true, true);
  } else if constexpr (requires(A & a) { a.setEmpty(true); }) {
    if (row.startsEmpty) attribute.setEmpty(true);
  }
  using Value = typename Row::Value;
  if constexpr (!std::is_same_v<Value, QKNoRowValue>) {
    if constexpr (requires(A & a, const Value& v) { a.setMinimum(v); }) {
      if (row.hasMinimum) attribute.setMinimum(row.minimumValue);
      if (row.hasMaximum) attribute.setMaximum(row.maximumValue);
    }
    if (row.hasValue) {
      if constexpr (std::is_same_v<typename Row::Value, std::string_view>) {
        attribute.setValue(std::string(row.defaultValue), true);
      } else {
        attribute.setValue(row.defaultValue, true);
      }
    }
    if constexpr (requires(A & a, const Value& v) { a.setVariableValue(v, true); }) {
      if (row.hasVariable) attribute.setVariableValue(row.variableValue, true);
    }
  }
}

// The position of a new attribute in the model's list: before or after its anchor, else the end.
template <class Row>
unsigned placement(const QKModel& model, const Row& row) {
  const std::string_view anchor = !row.beforeName.empty() ? row.beforeName : row.afterName;
  if (anchor.empty()) return QKModel::kAppend;
  const int index = model.attributeIndex(model.findAttribute(std::string(anchor)));
  if (index < 0)
    throw std::logic_error("QKAttributeLevel - no attribute to place \"" + std::string(row.name) + "\" by");
  return static_cast<unsigned>(row.beforeName.empty() ? index + 1 : index);
}

}  // namespace qk::table

// The level of a kind's class hierarchy that one table makes: Parent's attributes first, then
// the rows'. Rows is a reference to a constexpr table of qkAttributeTable.
template <class Parent, const auto& Rows>
class QKAttributeLevel : public Parent {
  using Table = std::remove_cvref_t<decltype(Rows)>;

 public:
  static constexpr std::size_t kRowCount = std::tuple_size_v<Table>;
  // Tells a level below that this class has table rows of its own.
  static constexpr bool kHasAttributeTable = true;

  explicit QKAttributeLevel(const std::string& name) : Parent(name) { makeRows(std::make_index_sequence<kRowCount>()); }
  // The copied attributes are found again by name; nothing is preset.
  QKAttributeLevel(const QKAttributeLevel& source) : Parent(source) { findRows(std::make_index_sequence<kRowCount>()); }
  QKAttributeLevel& operator=(const QKAttributeLevel&) = delete;

  // The attribute of the table row of that name, here or in a class above, typed as its row
  // says (a row found by name alone gives a QKBaseAttribute). Null on a copy whose source
  // lacked it.
  template <QKAttributeName Name>
  auto* attr() const {
    constexpr std::size_t index = rowIndex(Name.view());
    if constexpr (index < kRowCount) {
      using Row = std::tuple_element_t<index, Table>;
      using Result = std::conditional_t<std::get<index>(Rows).anyClassRow, QKBaseAttribute, typename Row::Attribute>;
      return static_cast<Result*>(slots_[index]);
    } else {
      return Parent::template attr<Name>();
    }
  }

 protected:
  // The slot that holds the named row's attribute here or above; null when no table has it.
  // Lets a class below re-point a class above at an attribute it renamed.
  QKBaseAttribute** slotNamed(std::string_view name) {
    for (std::size_t i = 0; i < kRowCount; ++i) {
      if (rowNames()[i] == name) return &slots_[i];
    }
    if constexpr (requires { Parent::kHasAttributeTable; }) {
      return Parent::slotNamed(name);
    } else {
      return nullptr;
    }
  }

 private:
  static constexpr std::size_t rowIndex(std::string_view name) {
    const auto names = rowNames();
    for (std::size_t i = 0; i < kRowCount; ++i) {
      if (names[i] == name) return i;
    }
    return kRowCount;
  }
  static constexpr std::array<std::string_view, kRowCount> rowNames() {
    return std::apply([](const auto&... row) { return std::array<std::string_view, kRowCount>{row.name...}; }, Rows);
  }

  template <std::size_t... I>
  void makeRows(std::index_sequence<I...>) {
    (makeRow<I>(), ...);
  }
  template <std::size_t... I>
  void findRows(std::index_sequence<I...>) {
    (findRow<I>(), ...);
  }

  template <std::size_t I>
  void makeRow() {
    const auto& row = std::get<I>(Rows);
    using A = typename std::tuple_element_t<I, Table>::Attribute;
    const std::string name(row.name);
    A* attribute = nullptr;
    if (row.inheritedRow) {
      const std::string found = row.renamedFrom.empty() ? name : std::string(row.renamedFrom);
      attribute = this->template findAttributeOfType<A>(found);
      if (!attribute) throw std::logic_error("QKAttributeLevel - no inherited attribute \"" + found + "\"");
      if (!row.renamedFrom.empty()) {
        attribute->setName(name, true);
        repointAbove(row.renamedFrom, attribute);
      }
    } else {
      const unsigned position = qk::table::placement(*this, row);
      std::unique_ptr<A> made(new A(name, nullptr));
      this->addAttribute(made.get(), position);
      attribute = made.release();  // owned by the model from here on
    }
    slots_[I] = attribute;
    qk::table::preset(*attribute, row);
  }

  template <std::size_t I>
  void findRow() {
    const auto& row = std::get<I>(Rows);
    using A = typename std::tuple_element_t<I, Table>::Attribute;
    const std::string name(row.name);
    QKBaseAttribute* attribute = nullptr;
    if (row.anyClassRow) {
      attribute = this->findAttribute(name);
    } else {
      attribute = this->template findAttributeOfType<A>(name);
    }
    slots_[I] = attribute;
    if (!row.renamedFrom.empty()) repointAbove(row.renamedFrom, attribute);
  }

  void repointAbove(std::string_view oldName, QKBaseAttribute* attribute) {
    if constexpr (requires { Parent::kHasAttributeTable; }) {
      if (QKBaseAttribute** slot = Parent::slotNamed(oldName)) *slot = attribute;
    }
  }

  std::array<QKBaseAttribute*, kRowCount> slots_{};  // owned by the model's attribute list
};
