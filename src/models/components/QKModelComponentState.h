// The state component: named states, each with an input and an output port.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "model/QKAttributeFundamental.h"
#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"

// A set of named states. It has no fixed attributes: each state adds a bool input named after
// the state and a bool output "O" + its number (O1, O2 ...), in that order, at the end of the
// attribute list. The pack lists the state names under "states"; reading it makes the states
// again, so the ports' connections find them in the connections pass (their values start false).
class QKModelComponentState : public QKModelKind<QKModelComponentState, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentState";
  static constexpr char kDefaultName[] = "State";
  // The input port of a state mapped to its output port, ordered by the input's identity.
  using StateMap = std::map<QKAttributeBool*, QKAttributeBool*>;

  using QKModelKind::QKModelKind;
  // The copy's states pair its own copies of the source's ports, in the source's state order.
  QKModelComponentState(const QKModelComponentState& source);

  // Adds a state; an empty name becomes "State" + its number. When the input's or the output's
  // name is taken (or both names are one), throws the std::logic_error of QKModel::addAttribute
  // and leaves the model as it was.
  void addState(std::string name);
  // A copy of the pairs; the ports stay the model's.
  StateMap stateMap() const { return stateMap_; }
  // The input ports in the order the states were added.
  const std::vector<QKAttributeBool*>& states() const { return states_; }

  void registerKeys() const override;
  void packAttributes(QKPackedMap& map) const override;
  // The attributes as the model holds them, then "states": one addState per name, in order.
  // An entry that is not an array of texts throws msgpack::type_error.
  void unpackAttributes(const QKPackedMap& map) override;

 private:
  StateMap stateMap_;
  std::vector<QKAttributeBool*> states_;
};
