// What a 2D world object needs of its behaviour components: the per-frame hook, the state and
// reset hooks, the enabled flag, and the two operations of the movement and health components
// the objects call. The components layer lives above the 2D world; it installs the factory that
// turns a component model into one of these. Until it does, no component is made.
#pragma once

#include <memory>

class QKModelComponent;
class QKPObject;

class QKPObjectComponent {
 public:
  virtual ~QKPObjectComponent() = default;

  // The object the component belongs to.
  virtual void setNode(QKPObject* object) = 0;
  virtual void update(float /*dt*/) {}
  // Called after the object changed its state; the component reads the state itself.
  virtual void onStateChanged() {}
  virtual void onReset() {}
  virtual void setEnabled(bool enabled) = 0;
  virtual bool isEnabled() const = 0;

  // The movement component answers true and enables through setMoveEnabled.
  virtual bool isMoveComponent() const { return false; }
  virtual void setMoveEnabled(bool enabled, bool /*switchAnimation*/) { setEnabled(enabled); }
  // The health component answers true and takes hits through objectHook.
  virtual bool isHealthComponent() const { return false; }
  virtual void objectHook(int /*damage*/, float /*delay*/) {}
};

// Makes the runtime component of a component model, or null for a kind without one.
using QKPComponentFactory = QKPObjectComponent* (*)(const std::shared_ptr<QKModelComponent>& model);

// Installs the factory (null removes it).
void installComponentFactory(QKPComponentFactory factory);
// A new component for the model, owned by the caller; null without a factory or for a kind the
// factory does not build.
QKPObjectComponent* createObjectComponent(const std::shared_ptr<QKModelComponent>& model);
