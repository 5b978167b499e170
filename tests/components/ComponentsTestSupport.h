// Fixtures of the component tests: a component that writes down every call it gets, and small
// component models with the ports a test names.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/QKComponent.h"
#include "components/QKCompound.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKBaseAttribute.h"
#include "models/components/QKModelComponentScript.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelEntityAsset.h"
#include "package/QKModelController.h"
#include "world3d/QKEntityAssetCc.h"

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

// A new asset entity outside any scene (the caller's reference) showing a registered asset of
// that name, with the component model when there is one; its container built, nothing started.
inline engine::RefPtr<QKEntityAssetCc> assetEntity(const std::string& name, const std::shared_ptr<QKModel>& component) {
  std::shared_ptr<QKModelAssetActor> asset = QKModelAssetActor::create();
  asset->setName(name);
  if (component) asset->addChild(component, true);
  QKModelController::getInstance()->addModel(asset, QKModel::kAppend);
  std::shared_ptr<QKModelEntityAsset> model = QKModelEntityAsset::create();
  model->setAsset(asset);
  return engine::RefPtr<QKEntityAssetCc>(QKEntityAssetCc::create(model, nullptr));
}

// The first component of the entity's container, as a C (null when it is another kind).
template <class C>
C* firstComponentOf(QKEntityAssetCc* entity) {
  const std::vector<QKComponent*>& components = static_cast<QKCompound&>(entity->components()).components();
  return components.empty() ? nullptr : dynamic_cast<C*>(components.front());
}

// A container of its own for components under test, and recorders that hear their outputs.
class SignalBench {
 public:
  // The component the factory makes for the model, attached to the container.
  template <class Component>
  Component* make(const std::shared_ptr<QKModel>& model) {
    auto* component = dynamic_cast<Component*>(createComponent(model));
    EXPECT_NE(component, nullptr);
    container_->adoptComponent(component);
    return component;
  }
  // A recorder hears each output of the model at an input of the same name.
  void listen(QKModel& model, std::initializer_list<const char*> outputs) {
    std::shared_ptr<QKModelComponentScript> ears = portModel("ears");
    for (const char* output : outputs) {
      QKBaseAttribute* port = model.findAttribute(output);
      EXPECT_NE(port, nullptr) << output;
      if (port != nullptr) port->connect(addPort(*ears, output, kConnectionInput), true);
    }
    auto* recorder = new Recorder(&journal_, "heard");
    recorder->setModel(ears);
    container_->adoptComponent(recorder);
  }
  // The signals heard since the last call, as "<output> <value>" lines (the recorders' own
  // life-cycle calls left out).
  std::vector<std::string> heard() {
    std::vector<std::string> lines;
    for (std::string& line : std::exchange(journal_, {})) {
      if (line.find(' ') != std::string::npos) lines.push_back(line.substr(line.find('.') + 1));
    }
    return lines;
  }
  QKCompound& container() { return *container_; }
  // Deletes the container and its components.
  void clear() { container_.reset(); }

 private:
  std::vector<std::string> journal_;
  std::unique_ptr<QKCompound> container_ = std::make_unique<QKCompound>(nullptr, nullptr, nullptr);
};

}  // namespace componentstest
