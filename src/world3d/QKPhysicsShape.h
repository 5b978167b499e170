// The collision volume of the collision and physics components: one Bullet shape in physics
// units built from the component's shape settings and the world scale of its entity node.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vec3.h"

class btCollisionShape;
class QKModelMesh;
namespace engine {
class Node;
}

// "kCubeShape", "kSphereShape", "kCylinderShape", "kMeshShape" (the mesh's triangles) or
// "kHullShape" (the convex hull of the mesh's vertices), scaled by |nodeScale| × |scale|; any
// other kind, or a mesh kind without a mesh or without vertices, gives null. A shape with an
// offset or a rotation other than the identity (or zero) comes wrapped in a compound, its
// offset scaled by the node scale only. The caller owns the result; deleting it frees the
// compound's child and the triangle data too.
btCollisionShape* buildCollisionShape(const engine::Vec3& position, const engine::Quaternion& rotation,
                                      const engine::Vec3& scale, const std::string& kind,
                                      const std::shared_ptr<QKModelMesh>& mesh, const engine::Vec3& nodeScale);
// The scale of a node in the world, the node scale its body's shape is built with; (1, 1, 1)
// without a node.
engine::Vec3 nodeWorldScale(const engine::Node* node);
// The same with the mesh's vertex list given (three a triangle; a remainder is dropped for
// triangles and kept for the hull) in place of the mesh file.
btCollisionShape* buildCollisionShapeFromVertices(const engine::Vec3& position, const engine::Quaternion& rotation,
                                                  const engine::Vec3& scale, const std::string& kind,
                                                  const std::vector<engine::Vec3>& vertices,
                                                  const engine::Vec3& nodeScale);
