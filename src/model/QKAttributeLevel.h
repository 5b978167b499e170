// The level of a kind's class hierarchy that one attribute table makes (see QKAttributeTable.h
// for the rows and an example).
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "model/QKAttributeTable.h"

// The level of a kind's class hierarchy that one table makes: Parent's attributes first, then
// the rows'. Rows is a reference to a constexpr table of qkAttributeTable.
template <class Parent, const auto& Rows>
class QKAttributeLevel : public Parent {
  using Table = std::remove_cvref_t<decltype(Rows)>;

 public:
  static constexpr std::size_t kRowCount = std::tuple_size_v<Table>;
  // Tells a level below that this class has table rows of its own.
  static constexpr bool kHasAttributeTable = true;

  explicit QKAttributeLevel(const std::string& name) : Parent(name) {
    this->reserveAttributes(kNewRowCount);
    makeRows(std::make_index_sequence<kRowCount>());
  }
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
  // The rows that make an attribute of their own (not those that preset or rename one above).
  static constexpr std::size_t kNewRowCount =
      std::apply([](const auto&... row) { return (std::size_t{0} + ... + (row.inheritedRow ? 0 : 1)); }, Rows);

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
      attribute = static_cast<A*>(qk::table::requireInherited(this->template findAttributeOfType<A>(found), found));
      if (!row.renamedFrom.empty()) {
        attribute->setName(name, true);
        repointAbove(row.renamedFrom, attribute);
      }
    } else {
      const unsigned position = qk::table::placement(*this, row.name, row.beforeName, row.afterName);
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
