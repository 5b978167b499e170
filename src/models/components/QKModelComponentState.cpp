#include "models/components/QKModelComponentState.h"

#include <memory>
#include <stdexcept>

#include "model/QKPackedMap.h"

QKModelComponentState::QKModelComponentState(const QKModelComponentState& source) : QKModelKind(source) {
  // In the order the source's states were added, so that a pack of the copy numbers the
  // outputs as the source did (the map's order follows memory addresses).
  for (QKAttributeBool* sourceInput : source.states_) {
    QKAttributeBool* input = findAttributeOfType<QKAttributeBool>(sourceInput->name());
    QKAttributeBool* output = findAttributeOfType<QKAttributeBool>(source.stateMap_.at(sourceInput)->name());
    if (!input || !output) continue;
    stateMap_.emplace(input, output);
    states_.push_back(input);
  }
}

void QKModelComponentState::addState(std::string name) {
  std::string number = std::to_string(stateMap_.size() + 1);
  if (name.empty()) name = "State" + number;
  std::string outputName = "O" + number;
  // Checked before anything is made, so that a refused state leaves no trace.
  if (hasAttribute(name) || hasAttribute(outputName) || name == outputName) {
    throw std::logic_error("QKModel::addAttribute - an attribute with the same name is already added");
  }
  auto input = std::make_unique<QKAttributeBool>(name, nullptr);
  input->setConnectionKind(kConnectionInput, true);
  auto output = std::make_unique<QKAttributeBool>(outputName, nullptr);
  output->setConnectionKind(kConnectionOutput, true);
  stateMap_.emplace(input.get(), output.get());
  states_.push_back(input.get());
  addAttribute(input.release(), kAppend);
  addAttribute(output.release(), kAppend);
}

void QKModelComponentState::registerKeys() const {
  QKModelComponent::registerKeys();
  keyNameSet().insert("states");
}

void QKModelComponentState::packAttributes(QKPackedMap& map) const {
  QKModelComponent::packAttributes(map);
  std::vector<std::string> names;
  names.reserve(states_.size());
  for (const QKAttributeBool* input : states_) names.push_back(input->name());
  map.addStringArray("states", names);
}

void QKModelComponentState::unpackAttributes(const QKPackedMap& map) {
  QKModelComponent::unpackAttributes(map);
  std::vector<std::string> names;
  if (!map.read("states", names)) return;
  for (std::string& name : names) addState(std::move(name));
}
