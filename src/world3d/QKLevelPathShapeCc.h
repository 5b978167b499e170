// The visible track of one segment of a placed level section: a strip or a box-shaped tube swept
// along the segment's Bezier curve, widened and twisted by the border frames at its two ends,
// and, when the level path asks for physics, a static triangle-mesh body in the scene's world.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "world3d/QKPhysicsWorld.h"
#include "world3d/QKScenePathSection.h"
#include "world3d/QKSprite3D.h"

class QKModelLevelPath;
class QKScreenScene3D;

// Interleaved vertices of 8 floats (position, normal, texture coordinate) and triangles of
// 32-bit indices: a long cube section passes 65,535 vertices.
struct QKLevelPathGeometry {
  static constexpr int kFloatsPerVertex = 8;
  std::vector<float> vertices;
  std::vector<unsigned int> indices;
  unsigned int rings = 0;  // cross-sections along the segment

  std::size_t vertexCount() const { return vertices.size() / kFloatsPerVertex; }
  engine::Vec3 position(unsigned int vertex) const {
    const float* v = &vertices[static_cast<std::size_t>(vertex) * kFloatsPerVertex];
    return {v[0], v[1], v[2]};
  }
};

class QKLevelPathShapeCc : public QKSprite3D, public btMotionState {
 public:
  // Built for segment `segmentIndex` of `section`; the caller sets material, texture, culling
  // and overlay and adds the node. Autoreleased.
  static QKLevelPathShapeCc* create(QKScreenScene3D* scene, const std::shared_ptr<QKModelLevelPath>& model,
                                    const QKScenePathSection& section, std::size_t segmentIndex);
  // The same with the body, if any, in `world` (may be null: no body).
  static QKLevelPathShapeCc* create(QKDiscreteDynamicsWorld* world, const std::shared_ptr<QKModelLevelPath>& model,
                                    const QKScenePathSection& section, std::size_t segmentIndex);

  // The segment's shape, with "kInherited" taking the level path's "Shape" (0..4; 4 draws nothing).
  static int shapeKindFor(const QKScenePathSection& section, std::size_t segmentIndex, const QKModelLevelPath& model);
  // The mesh of a segment drawn as `kind`: empty for the cylinder and for none.
  static QKLevelPathGeometry buildGeometry(const QKScenePathSection& section, std::size_t segmentIndex, int kind);

  // A static body of the triangles (three points each, physics units) in `world` with the
  // level path's group and mask; it leaves the world when the node is destroyed.
  void createCollisionBody(const std::vector<btVector3>& points, QKDiscreteDynamicsWorld* world);

  // Takes the body out of its world (the world is about to go); the node keeps it.
  void leavePhysicsWorld();

  btRigidBody* body() const { return body_.get(); }
  const QKCollisionOwner& collisionRecord() const { return collisionRecord_; }

  // The body keeps the identity transform.
  void getWorldTransform(btTransform& transform) const override { (void)transform; }
  void setWorldTransform(const btTransform& transform) override { (void)transform; }

 protected:
  QKLevelPathShapeCc() = default;
  ~QKLevelPathShapeCc() override;

 private:
  bool build(QKDiscreteDynamicsWorld* world, const std::shared_ptr<QKModelLevelPath>& model,
             const QKScenePathSection& section, std::size_t segmentIndex);

  QKCollisionOwner collisionRecord_;
  QKDiscreteDynamicsWorld* world_ = nullptr;
  std::unique_ptr<btTriangleMesh> triangles_;
  std::unique_ptr<btBvhTriangleMeshShape> shape_;
  std::unique_ptr<btRigidBody> body_;
};
