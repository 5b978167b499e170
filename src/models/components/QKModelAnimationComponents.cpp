/*
 * Resolves the texture and mesh references of the 3D components, and on reading turns a mesh held
 * as a child into the "Mesh" reference.
 */
#include "models/components/QKModelAnimationComponents.h"

#include "models/QKModelSpriteContainers.h"

void QKModelComponentAnimation3D::unpackConnections(const QKPackedMap& map) {
  QKModelKind::unpackConnections(map);
  const std::vector<std::shared_ptr<QKModelMesh>> meshes = childrenOfKind<QKModelMesh>();
  // Without a mesh child, "Mesh" keeps what the base reading gave it; with several, the later ones
  // stay children.
  if (meshes.empty()) return;
  // The mesh is kept alive by the list while it changes hands.
  attr<"Mesh">()->setReferencedModel(meshes.front(), false);
  removeChild(meshes.front(), false);
}

std::shared_ptr<QKModelSpriteContainer> QKModelComponentAnimation3D::texture() const {
  return attr<"Texture">()->sprite();
}

std::shared_ptr<QKModelMesh> QKModelComponentAnimation3D::mesh() const { return attr<"Mesh">()->referencedModel(); }

std::shared_ptr<QKModelMesh> QKModelComponentShape::collisionMesh() const {
  return attr<"Collision Mesh">()->referencedModel();
}
