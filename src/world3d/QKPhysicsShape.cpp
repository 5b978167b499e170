/*
 * Builds Bullet collision shapes from a kind name, a scale and, for meshes and hulls, a list of
 * triangle corners. Both public builders take the same path: the scales are made positive and
 * combined, a primitive is built at that size, and it is wrapped in a compound if it is moved or
 * turned. The wrapper classes own the data or child they refer to, so deleting the returned shape
 * frees everything. The caller owns that shape and must expect null for an unknown kind or missing
 * vertices.
 */
#include "world3d/QKPhysicsShape.h"

#include <btBulletCollisionCommon.h>

#include <cmath>

#include "app/util/QKMathHelpers.h"
#include "engine/2d/Node.h"
#include "engine/3d/Bundle3D.h"
#include "models/QKModelSpriteContainers.h"

namespace {

// The triangle data lives as long as the shape over it.
struct PhysicsTriangleData {
  std::unique_ptr<btTriangleMesh> triangles;
};

// The order of the bases matters: the triangle data is constructed before the Bullet shape that
// reads it and destroyed after it. As a plain member it would be created too late.
class PhysicsOwnedMeshShape : private PhysicsTriangleData, public btBvhTriangleMeshShape {
 public:
  // Bullet's vector members need aligned memory, which this macro provides for new and delete.
  BT_DECLARE_ALIGNED_ALLOCATOR();
  explicit PhysicsOwnedMeshShape(std::unique_ptr<btTriangleMesh> mesh)
      : PhysicsTriangleData{std::move(mesh)}, btBvhTriangleMeshShape(triangles.get(), true, true) {}
};

// Deletes its one child with it.
class PhysicsOwnedCompoundShape : public btCompoundShape {
 public:
  BT_DECLARE_ALIGNED_ALLOCATOR();
  PhysicsOwnedCompoundShape() : btCompoundShape(true) {}
  ~PhysicsOwnedCompoundShape() override {
    // Children are detached before deletion, so the compound never holds a dead pointer. Going
    // from the last index down keeps the remaining indices valid.
    for (int i = getNumChildShapes() - 1; i >= 0; --i) {
      btCollisionShape* child = getChildShape(i);
      removeChildShapeByIndex(i);
      delete child;
    }
  }
};

// A mirrored node has negative scale, which would otherwise give negative extents or radii.
engine::Vec3 absolutePhysicsScale(const engine::Vec3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

btCollisionShape* buildPhysicsPrimitive(const std::string& kind, const engine::Vec3& v,
                                        const std::vector<engine::Vec3>* vertices) {
  // Box and cylinder take half extents, so a v.x of 2 makes a box 4 wide. The sphere has one
  // radius, the mean of the three: (1, 2, 3) gives 2.
  if (kind == "kCubeShape") return new btBoxShape(btVector3(v.x, v.y, v.z));
  if (kind == "kSphereShape") return new btSphereShape((v.x + v.y + v.z) / 3.0f);
  if (kind == "kCylinderShape") return new btCylinderShape(btVector3(v.x, v.y, v.z));
  if (vertices == nullptr || vertices->empty()) return nullptr;
  if (kind == "kMeshShape") {
    // Rounds down to whole triangles: 8 vertices use 6.
    const std::size_t count = vertices->size() / 3 * 3;
    if (count == 0) return nullptr;
    // 32-bit indices: the 16-bit form wraps past 65,535 vertices.
    auto mesh = std::make_unique<btTriangleMesh>(true, true);
    for (std::size_t i = 0; i < count; i += 3) {
      btVector3 corner[3];
      for (std::size_t k = 0; k < 3; ++k) {
        const engine::Vec3& p = (*vertices)[i + k];
        // The scale is baked into the corners, so the finished shape needs no scaling of its own.
        corner[k] = btVector3(p.x * v.x, p.y * v.y, p.z * v.z);
      }
      mesh->addTriangle(corner[0], corner[1], corner[2], false);
    }
    return new PhysicsOwnedMeshShape(std::move(mesh));
  }
  if (kind == "kHullShape") {
    auto* hull = new btConvexHullShape(nullptr, 0, sizeof(btVector3));
    for (std::size_t i = 0; i < vertices->size(); ++i) {
      const engine::Vec3& p = (*vertices)[i];
      // Only the last point asks for the bounds to be recomputed, which saves doing it for each
      // one.
      hull->addPoint(btVector3(p.x * v.x, p.y * v.y, p.z * v.z), i + 1 == vertices->size());
    }
    return hull;
  }
  return nullptr;
}

btCollisionShape* placePhysicsShape(btCollisionShape* shape, const engine::Vec3& position,
                                    const engine::Quaternion& rotation, const engine::Vec3& n) {
  if (shape == nullptr) return nullptr;
  const bool offset = position.x != 0.0f || position.y != 0.0f || position.z != 0.0f;
  const bool identity = rotation.x == 0.0f && rotation.y == 0.0f && rotation.z == 0.0f;
  // An all-zero quaternion counts as no rotation, just like (0, 0, 0, 1).
  const bool turned = !identity || (rotation.w != 1.0f && rotation.w != 0.0f);
  if (!offset && !turned) return shape;
  auto* compound = new PhysicsOwnedCompoundShape();
  // The offset follows the node's scale but not the shape's own: position 2 under node scale 3
  // lands at 6.
  const btTransform local(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w),
                          btVector3(position.x * n.x, position.y * n.y, position.z * n.z));
  compound->addChildShape(local, shape);
  return compound;
}

}  // namespace

btCollisionShape* buildCollisionShapeFromVertices(const engine::Vec3& position, const engine::Quaternion& rotation,
                                                  const engine::Vec3& scale, const std::string& kind,
                                                  const std::vector<engine::Vec3>& vertices,
                                                  const engine::Vec3& nodeScale) {
  const engine::Vec3 s = absolutePhysicsScale(scale);
  const engine::Vec3 n = absolutePhysicsScale(nodeScale);
  // The two scales multiply per axis: node 2 and shape 3 give 6.
  const engine::Vec3 v(n.x * s.x, n.y * s.y, n.z * s.z);
  return placePhysicsShape(buildPhysicsPrimitive(kind, v, &vertices), position, rotation, n);
}

btCollisionShape* buildCollisionShape(const engine::Vec3& position, const engine::Quaternion& rotation,
                                      const engine::Vec3& scale, const std::string& kind,
                                      const std::shared_ptr<QKModelMesh>& mesh, const engine::Vec3& nodeScale) {
  // The other kinds ignore the mesh, so no file is loaded for them.
  const bool meshKind = kind == "kMeshShape" || kind == "kHullShape";
  if (meshKind && !mesh) return nullptr;
  const std::vector<engine::Vec3> vertices =
      meshKind ? engine::Bundle3D::getTrianglesList(mesh->filePath()) : std::vector<engine::Vec3>();
  return buildCollisionShapeFromVertices(position, rotation, scale, kind, vertices, nodeScale);
}

engine::Vec3 nodeWorldScale(const engine::Node* node) {
  engine::Vec3 translation;
  engine::Quaternion rotation;
  // The preset of 1 is what a null node returns.
  engine::Vec3 scale(1, 1, 1);
  if (node != nullptr) decomposeTransform(node->getNodeToWorldTransform(), translation, rotation, scale);
  return scale;
}
