// The entity of a level path: the visible track of one placed level section, one shape per
// segment sharing one material, and the place of the path's child entities along it.
#pragma once

#include <memory>

#include "engine/base/RefPtr.h"
#include "engine/renderer/GLProgramState.h"
#include "world3d/QKEntityCc.h"
#include "world3d/QKMaterials.h"

class QKLevelPathShapeCc;
class QKModelLevelPath;
struct QKScenePathSection;

class QKEntityLevelPathCc : public QKEntityCc {
 public:
  // Autoreleased.
  static QKEntityLevelPathCc* create(const std::shared_ptr<QKModelLevelPath>& model, QKScreenScene3D* scene);

  // Lit ("kDefault", exactly) or unlit.
  static QKMaterialKind materialKind(const QKModelLevelPath& model);
  // Stores the key; then, when the scene has a path, builds the shapes of that key's section.
  void setSectionKey(int key) override;
  // One shape per segment of the section (none for a section of no length).
  void applySection(const QKScenePathSection* section);
  // Puts `node` at `position` along the section (segment index plus the share of the way
  // through it), facing along the path; a node stays where it is when the entity has no section
  // or the position lies outside its segments.
  void placeOnPath(engine::Node* node, float position) const;
  void setGlobalZOrder(float z) override;
  // Every shape's static body leaves the physics world (before the scene deletes it).
  void leavePhysicsWorld();

  engine::GLProgramState* programState() const { return programState_.get(); }
  QKLevelPathShapeCc* lastShape() const { return lastShape_; }

 protected:
  QKEntityLevelPathCc(const std::shared_ptr<QKModelLevelPath>& model, QKScreenScene3D* scene);
  ~QKEntityLevelPathCc() override = default;

 private:
  // The scene path's record of this entity's section, looked up afresh: the path moves its
  // records as sections come and go.
  const QKScenePathSection* currentSection() const;

  std::shared_ptr<QKModelLevelPath> pathModel_;
  engine::RefPtr<engine::GLProgramState> programState_;
  QKLevelPathShapeCc* lastShape_ = nullptr;  // child, held by the node tree
};
