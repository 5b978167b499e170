// The linker: a motor joint between two placed objects of a 2D world.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributeReferences.h"
#include "model/QKModelKind.h"

// Joins "Object A" and "Object B" so that the physics moves them together, turning B against A
// like a motor of "Speed" and "Torque", or at the press of a button.
inline constexpr auto kLinkerAttributes = qkAttributeTable(
    qkRow<QKAttributeObject>("Object A"), qkRow<QKAttributeObject>("Object B"), qkRow<QKAttributeFloat>("Speed"),
    qkRow<QKAttributeFloat>("Torque").value(200.0f), qkRow<QKAttributeBool>("Button Activated"));

class QKBaseModelLinker : public QKAttributeLevel<QKModel, kLinkerAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;

  std::shared_ptr<QKModelObject> objectA() const;
  std::shared_ptr<QKModelObject> objectB() const;
  float speed() const { return attr<"Speed">()->value(); }
  float torque() const { return attr<"Torque">()->value(); }
  bool buttonActivated() const { return attr<"Button Activated">()->value(); }
};

class QKModelLinker : public QKModelKind<QKModelLinker, QKBaseModelLinker> {
 public:
  static constexpr char kClassName[] = "QKModelLinker";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// Every linker of the model's linked group: the linkers that refer to it, the objects those
// join, the linkers of those objects, and so on; each once, in the order they were found.
// Empty for an empty pointer.
std::vector<std::shared_ptr<QKModelLinker>> linkersOfObject(const std::shared_ptr<QKModel>& model);
