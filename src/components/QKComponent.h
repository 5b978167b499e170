// The base of every runtime behaviour component. A component is built from one component model
// by the factory (createComponent) and lives either in the container of an asset entity or of a
// 3D scene (QKCompound), which attaches, starts and updates it and routes typed signals to it,
// or in a 2D object, which gives itself as the component's node and drives it alone.
#pragma once

#include <jsapi.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/math/Vec2.h"
#include "engine/math/Vec3.h"
#include "model/QKModelMemory.h"
#include "script/host/QKJsObject.h"

namespace engine {
class Node;
}  // namespace engine

class QKBaseAttribute;
class QKCompound;
class QKEntityCc;
class QKModel;
class QKScreenScene3D;

// What a container reads of every component every frame besides its table of calls: a base of
// its own, so that it takes the bytes after the reference count, in the object's first cache line.
class QKComponentFrameState {
 protected:
  bool idle_ = false;
};

class QKComponent : public engine::Ref, private QKComponentFrameState, public QKJsObject {
 public:
  QK_LINE_POOLED_OBJECT
  QKComponent() = default;
  ~QKComponent() override;

  // Keeps the model, dropping any earlier one.
  virtual void setModel(const std::shared_ptr<QKModel>& model) { model_ = model; }
  // The 2D object the component works on.
  virtual void setNode(engine::Node* node) { node_ = node; }
  virtual void objectStateChanged() {}
  virtual void update(float dt) { (void)dt; }
  virtual void reset() {}
  virtual void init() {}
  virtual void start() {}
  virtual void setEnabled(bool enabled) { enabled_ = enabled; }
  virtual bool isEnabled() const { return enabled_; }
  virtual void setGlobalZOrder(float order) { globalZOrder_ = order; }
  // Stores the container, registers the model's inputs with it and builds the attribute table.
  virtual void attach(QKCompound* container);
  // A value a script sent, handed on by its kind: a boolean to onBool, a number to onFloat, a
  // text to onString, a model handle to its model handler, an object with x, y (and z) to onVec2
  // (onVec3); anything else is dropped.
  virtual void onSignalValue(QKBaseAttribute* input, JS::HandleValue value);
  virtual void onBool(QKBaseAttribute* input, bool value) { (void)input, (void)value; }
  virtual void onFloat(QKBaseAttribute* input, float value) { (void)input, (void)value; }
  virtual void onVec2(QKBaseAttribute* input, const engine::Vec2& value) { (void)input, (void)value; }
  virtual void onVec3(QKBaseAttribute* input, const engine::Vec3& value) { (void)input, (void)value; }
  virtual void onString(QKBaseAttribute* input, const std::string& value) { (void)input, (void)value; }
  virtual void onComponent(QKBaseAttribute* input, QKComponent* value) { (void)input, (void)value; }
  virtual void onEntity(QKBaseAttribute* input, QKEntityCc* value) { (void)input, (void)value; }
  virtual void onAnimationModel(QKBaseAttribute* input, const std::shared_ptr<QKModel>& value) {
    (void)input, (void)value;
  }
  virtual void onAssetModel(QKBaseAttribute* input, const std::shared_ptr<QKModel>& value) { (void)input, (void)value; }
  virtual void onMeshModel(QKBaseAttribute* input, const std::shared_ptr<QKModel>& value) { (void)input, (void)value; }

  // The entity whose container holds the component; null for the scene's own and for 2D ones.
  QKEntityCc* entity() const;
  // The 3D scene whose own container holds the component; null otherwise.
  QKScreenScene3D* scene() const;
  QKCompound* owner() const { return owner_; }
  engine::Node* node() const { return node_; }
  const std::shared_ptr<QKModel>& model() const { return model_; }
  std::shared_ptr<QKModel> sharedModel() const { return model_; }
  float globalZOrder() const { return globalZOrder_; }

  // The attribute to read for `name`: the entity's override of it first, then the model's own;
  // null when neither exists (and always for a component that was never attached).
  QKBaseAttribute* attributeByName(const std::string& name) const;
  // True when `attribute` is what the component means by `name` (for attribute observers).
  bool matchesAttribute(const QKBaseAttribute* attribute, const std::string& name) const;

  // An idle component's update has nothing to do until a signal or a call reaches it: a
  // container skips it. Components are never idle unless their kind says so.
  bool isIdle() const { return idle_; }
  // The container that holds the component among its first ones keeps its idle mark beside
  // them, in the bit given of `marks`; null when none does.
  void holdIdleMark(std::uint8_t* marks, std::uint8_t bit) {
    heldMarks_ = marks;
    heldBit_ = bit;
  }

  // Raised by the container's removal; the container deletes the component at its next update.
  void markRemoved() { removed_ = true; }
  // Made by a script (entity.createComponent): counted towards the scene's bound of those.
  void markMadeByScript() { madeByScript_ = true; }
  bool madeByScript() const { return madeByScript_; }
  bool isRemoved() const { return removed_; }
  // The component's last call, once: its container makes it while the container and its owner
  // (the entity, the scene) are still whole, before it lets the component go.
  void runRemoveHook() {
    if (removeHookRun_) return;
    removeHookRun_ = true;
    onRemove();
  }

 protected:
  virtual void onRemove() {}
  // Sets the container's mark too, when it holds the component among its first ones.
  void setIdle(bool idle) {
    idle_ = idle;
    if (heldMarks_ != nullptr)
      *heldMarks_ = static_cast<std::uint8_t>(idle ? *heldMarks_ | heldBit_ : *heldMarks_ & ~heldBit_);
  }

  void registerInputs(QKCompound* container, const std::shared_ptr<QKModel>& model);
  void buildAttributeTable(QKEntityCc* entity, const std::shared_ptr<QKModel>& model);

 private:
  std::string linkedName(const std::string& name) const;

  std::shared_ptr<QKModel> model_;
  bool enabled_ = false;
  std::uint8_t heldBit_ = 0;
  std::uint8_t* heldMarks_ = nullptr;
  engine::Node* node_ = nullptr;
  QKCompound* owner_ = nullptr;
  float globalZOrder_ = 0.0f;
  // The model's attributes, then the entity's overrides, as they stood at attach: a name finds
  // the last of them that bears it. A flat list costs one allocation where a table by name cost
  // two or three for every attribute, and every entity has a few components.
  std::vector<QKBaseAttribute*> attributeTable_;
  bool removed_ = false;
  bool removeHookRun_ = false;
  bool madeByScript_ = false;
};

// A new component for the model (one reference, owned by the caller), or null for a kind that
// has none.
QKComponent* createComponent(const std::shared_ptr<QKModel>& model);
