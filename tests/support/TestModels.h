// Model kinds, consumers and fixtures shared by the data-layer tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/QKAttribute.h"
#include "model/QKAttributeKind.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributeString.h"
#include "model/QKBaseAttributeModel.h"
#include "model/QKModel.h"
#include "model/QKModelKind.h"
#include "package/QKKeyDictionary.h"
#include "package/QKModelController.h"

// The names of a model's attributes, in order.
inline std::vector<std::string> attributeNames(const QKModel& model) {
  std::vector<std::string> names;
  for (const QKBaseAttribute* attribute : model.attributes()) names.push_back(attribute->name());
  return names;
}

// The raw pointers of shared models, in order.
template <class T>
std::vector<QKModel*> raw(const std::vector<std::shared_ptr<T>>& models) {
  std::vector<QKModel*> pointers;
  for (const auto& model : models) pointers.push_back(model.get());
  return pointers;
}

// The smallest concrete model.
class QKTestModel : public QKModelKind<QKTestModel, QKModel> {
 public:
  static constexpr char kClassName[] = "QKTestModel";
  static constexpr char kDefaultName[] = "Test";
  using QKModelKind::QKModelKind;
  QKTestModel(const QKTestModel& source) : QKModelKind(source) {}
};

// A model kind with its own attributes: an input port, an output port and a text, made the
// way every kind makes them.
inline constexpr auto kTestPortModelAttributes =
    qkAttributeTable(qkRow<QKAttribute>("In").input(), qkRow<QKAttribute>("Out").output(),
                     qkRow<QKAttributeString>("Title").value("untitled"));

class QKBaseTestPortModel : public QKAttributeLevel<QKTestModel, kTestPortModelAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;

  QKAttribute* input() const { return attr<"In">(); }
  QKAttribute* output() const { return attr<"Out">(); }
  QKAttributeString* title() const { return attr<"Title">(); }
};

class QKTestPortModel : public QKModelKind<QKTestPortModel, QKBaseTestPortModel> {
 public:
  static constexpr char kClassName[] = "QKTestPortModel";
  static constexpr char kDefaultName[] = "Ports";
  using QKModelKind::QKModelKind;
  QKTestPortModel(const QKTestPortModel& source) : QKModelKind(source) {}
};

// A model reference that takes a model of any kind, for linking test models in loops.
class QKTestModelReference : public QKAttributeKind<QKTestModelReference, QKBaseAttributeModel<QKModel>> {
 public:
  static constexpr char kClassName[] = "QKTestModelReference";
  using QKAttributeKind::QKAttributeKind;
};

// The model's attribute of that name as an A (A or a class derived from it). A missing one, or
// one of another class, throws std::logic_error, which fails the test with the name.
template <class A = QKBaseAttribute>
A& attribute(const QKModel& model, const std::string& name) {
  auto* found = dynamic_cast<A*>(model.findAttribute(name));
  if (!found) throw std::logic_error("no attribute " + name + " of that class");
  return *found;
}

// The same for an attribute whose exact class is A.
template <class A>
A& attributeExactly(const QKModel& model, const std::string& name) {
  A* found = model.findAttributeOfType<A>(name);
  if (!found) throw std::logic_error("no attribute " + name + " of exactly that class");
  return *found;
}

// Makes a shared, weak-self-linked model of kind T under a display name.
template <class T = QKTestModel>
std::shared_ptr<T> makeModel(const std::string& name = T::kDefaultName) {
  std::shared_ptr<T> model = std::make_shared<T>(name);
  model->setWeakSelf(model);
  return model;
}

// How many times the attribute stands in the model's referencing attributes.
inline int referenceCount(const QKModel& model, const QKBaseAttribute* attribute) {
  const auto& list = model.referencingAttributes();
  return static_cast<int>(std::count(list.begin(), list.end(), attribute));
}

// Records every notification as one line of text, in order.
class RecordingConsumer : public QKModelConsumer {
 public:
  std::vector<std::string> events;

  void modelChanged(const std::shared_ptr<QKModel>& model) override { events.push_back("modelChanged " + id(model)); }
  void attributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) override {
    events.push_back("attributeChanged " + attribute->name() + " " + std::to_string(changeKind));
  }
  void childAdded(const std::shared_ptr<QKModel>& model, const std::shared_ptr<QKModel>& child) override {
    events.push_back("childAdded " + id(model) + " " + id(child));
  }
  void childRemoved(const std::shared_ptr<QKModel>& model, const std::shared_ptr<QKModel>& child) override {
    events.push_back("childRemoved " + id(model) + " " + id(child));
  }
  void childrenRemoved(const std::shared_ptr<QKModel>& model,
                       const std::vector<std::shared_ptr<QKModel>>& children) override {
    // Appended: a literal plus a temporary string is a false overflow warning of GCC 12 at -O3.
    std::string line = "childrenRemoved ";
    line += id(model);
    for (const auto& child : children) {
      line += " ";
      line += id(child);
    }
    events.push_back(line);
  }

  static std::string id(const std::shared_ptr<QKModel>& model) {
    return model ? std::to_string(model->id()) : std::string("null");
  }
};

// Every data-layer test starts from an empty controller and an empty key dictionary.
class DataLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QKModelController::getInstance()->clear();
    rebuildKeyDictionary({});
  }
  void TearDown() override {
    QKModelController::getInstance()->clear();
    rebuildKeyDictionary({});
    setKeysUserIdSource(nullptr);
  }

  // Makes every given name a key, ids in list order from 0.
  static void useKeys(const std::vector<std::string>& names) {
    QKKeyNameMap map;
    for (const std::string& name : names) map.emplace(name, static_cast<int>(map.size()));
    rebuildKeyDictionary(std::move(map));
  }

  static QKModelController* controller() { return QKModelController::getInstance(); }
};
