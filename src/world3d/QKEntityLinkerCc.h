// The entity node of a linker model: a joint between the rigid bodies of two asset entities,
// a ball joint ("kPoint"), a hinge with an optional motor ("kHinge") or a rigid weld ("kFixed").
// The scene binds the two entities when it attaches the linker and the joint is built when the
// linker spawns; scripts may rebuild, rebind and drive it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/Vec3.h"
#include "world3d/QKEntityCc.h"

class btTypedConstraint;
class QKDiscreteDynamicsWorld;
class QKEntityAssetCc;
class QKModelEntityLinker;

class QKEntityLinkerCc : public QKEntityCc {
 public:
  // Autoreleased.
  static QKEntityLinkerCc* create(const std::shared_ptr<QKModelEntityLinker>& model, QKScreenScene3D* scene);

  void setEntities(QKEntityAssetCc* a, QKEntityAssetCc* b);
  QKEntityAssetCc* entityA() const { return entityA_; }
  QKEntityAssetCc* entityB() const { return entityB_; }
  QKEntityCc* linkedA() const { return linkedA_; }
  QKEntityCc* linkedB() const { return linkedB_; }
  // Builds the joint.
  void onSpawn() override;
  // Replaces the joint by one of the current type between the two bodies as they stand now; a
  // missing body leaves none. Nothing without both entities.
  void createConstraint();
  // Drops the links between the two entities and the joint, and forgets both entities.
  void removeConstraint();
  btTypedConstraint* constraint() const { return constraint_; }

  const std::string& typeName() const { return typeName_; }
  // Takes effect at the next createConstraint; the motor operations follow it at once.
  void setTypeName(const std::string& type) { typeName_ = type; }
  // The joint point in physics units, in the world.
  const engine::Vec3& pivot() const { return pivot_; }
  void setPivot(const engine::Vec3& pivot) { pivot_ = pivot; }
  const engine::Vec3& hingeAxis() const { return hingeAxis_; }
  void setHingeAxis(const engine::Vec3& axis) { hingeAxis_ = axis; }

  // The hinge motor: nothing (0, false) unless the type is "kHinge" and the joint there is a
  // hinge.
  // Switching the motor wakes both bodies.
  void setMotorEnabled(bool on);
  bool isMotorEnabled() const;
  void setMotorVelocity(float velocity);
  float motorVelocity() const;
  void setMaxMotorImpulse(float impulse);
  float maxMotorImpulse() const;

 protected:
  QKEntityLinkerCc(const std::shared_ptr<QKModelEntityLinker>& model, QKScreenScene3D* scene);
  ~QKEntityLinkerCc() override;

 private:
  class btHingeConstraint* hinge() const;
  // Holds a and b (either may be null) in place of the entities held so far, keeping the
  // entities' lists of their linkers.
  void setLinked(QKEntityCc* a, QKEntityCc* b);

  std::string typeName_;
  engine::Vec3 pivot_;
  engine::Vec3 hingeAxis_;
  QKEntityAssetCc* entityA_ = nullptr;
  QKEntityAssetCc* entityB_ = nullptr;
  btTypedConstraint* constraint_ = nullptr;
  QKDiscreteDynamicsWorld* constraintWorld_ = nullptr;  // the world the joint is in
  QKEntityCc* linkedA_ = nullptr;
  QKEntityCc* linkedB_ = nullptr;
  std::uint64_t madeOrder_ = 0;  // linkers are made, and join their scene's list, in this order
};
