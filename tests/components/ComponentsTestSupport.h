// Fixtures of the component tests: a component that writes down every call it gets, and small
// component models with the ports a test names.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "components/QKComponent.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKBaseAttribute.h"
#include "models/components/QKModelComponentScript.h"

namespace componentstest {

// Writes "<name>.<call>" lines (signals with their input and value) into a shared journal.
class Recorder : public QKComponent {
 public:
  Recorder(std::vector<std::string>* journal, std::string name) : journal_(journal), name_(std::move(name)) {}

  void init() override { note("init"); }
  void start() override { note("start"); }
  void update(float /*dt*/) override { note("update"); }
  void onBool(QKBaseAttribute* input, bool value) override { note(input, value ? "true" : "false"); }
  void onFloat(QKBaseAttribute* input, float value) override { note(input, "float " + number(value)); }
  void onVec2(QKBaseAttribute* input, const engine::Vec2& value) override {
    note(input, "vec2 " + number(value.x) + " " + number(value.y));
  }
  void onVec3(QKBaseAttribute* input, const engine::Vec3& value) override {
    note(input, "vec3 " + number(value.x) + " " + number(value.y) + " " + number(value.z));
  }
  void onString(QKBaseAttribute* input, const std::string& value) override { note(input, "string " + value); }

 private:
  static std::string number(float value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
  }
  void note(const std::string& call) { journal_->push_back(name_ + "." + call); }
  void note(QKBaseAttribute* input, const std::string& value) {
    journal_->push_back(name_ + "." + (input != nullptr ? input->name() : "?") + " " + value);
  }

  std::vector<std::string>* journal_;
  std::string name_;
};

// A bool port of the model; outputs may connect to several inputs.
inline QKBaseAttribute* addPort(QKModel& model, const std::string& name, QKConnectionKind kind) {
  auto* port = new QKAttributeBool(name, &model);
  port->setConnectionKind(kind, true);
  port->setMultiConnection(true);
  return port;
}

// A component model with no runtime kind of its own, named `name`, for recorders.
inline std::shared_ptr<QKModelComponentScript> portModel(const std::string& name) {
  std::shared_ptr<QKModelComponentScript> model = QKModelComponentScript::create();
  model->setName(name);
  return model;
}

}  // namespace componentstest
