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
    return modified([](QKAttributeRow& r) { r.port = kConnectionInput; });
  }
  constexpr QKAttributeRow output() const {
    return modified([](QKAttributeRow& r) { r.port = kConnectionOutput; });
  }
  // Multi-connection off: a new connection first drops the existing ones.
  constexpr QKAttributeRow single() const {
    return modified([](QKAttributeRow& r) { r.singleConnection = true; });
  }
  constexpr QKAttributeRow overridable() const {
    return modified([](QKAttributeRow& r) { r.overrideAllowed = true; });
  }
  // The variance flag: the attribute offers a random variable part.
  constexpr QKAttributeRow variance() const {
    return modified([](QKAttributeRow& r) { r.flags = QKBaseAttribute::kVarianceFlag; });
  }
  // May be empty; emptyAtStart: empty from the start.
  constexpr QKAttributeRow mayBeEmpty() const {
    return modified([](QKAttributeRow& r) { r.canBeEmpty = true; });
  }
  constexpr QKAttributeRow emptyAtStart() const {
    return modified([](QKAttributeRow& r) { r.canBeEmpty = r.startsEmpty = true; });
  }
  constexpr QKAttributeRow value(Value v) const {
    return modified([v](QKAttributeRow& r) { r.hasValue = true, r.defaultValue = v; });
  }
  constexpr QKAttributeRow min(Value v) const {
    return modified([v](QKAttributeRow& r) { r.hasMinimum = true, r.minimumValue = v; });
  }
  constexpr QKAttributeRow max(Value v) const {
    return modified([v](QKAttributeRow& r) { r.hasMaximum = true, r.maximumValue = v; });
  }
  constexpr QKAttributeRow range(Value low, Value high) const { return min(low).max(high); }
  constexpr QKAttributeRow variable(Value v) const {
    return modified([v](QKAttributeRow& r) { r.hasVariable = true, r.variableValue = v; });
  }
  constexpr QKAttributeRow before(std::string_view anchor) const {
    return modified([anchor](QKAttributeRow& r) { r.beforeName = anchor; });
  }
  constexpr QKAttributeRow after(std::string_view anchor) const {
    return modified([anchor](QKAttributeRow& r) { r.afterName = anchor; });
  }
  constexpr QKAttributeRow inherited() const {
    return modified([](QKAttributeRow& r) { r.inheritedRow = true; });
  }
  constexpr QKAttributeRow renames(std::string_view oldName) const {
    return modified([oldName](QKAttributeRow& r) { r.renamedFrom = oldName, r.inheritedRow = true; });
  }
  constexpr QKAttributeRow anyClass() const {
    return modified([](QKAttributeRow& r) { r.anyClassRow = true; });
  }

 private:
  template <class Change>
  constexpr QKAttributeRow modified(Change change) const {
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

// The position of a new attribute in the model's list: before or after its anchor (the row of
// `name` names one of the two), else the end. Throws std::logic_error when the anchor is missing.
unsigned placement(const QKModel& model, std::string_view name, std::string_view before, std::string_view after);

// Finds the inherited attribute a row presets or renames; throws std::logic_error when missing.
QKBaseAttribute* requireInherited(QKBaseAttribute* found, std::string_view name);

}  // namespace qk::table
