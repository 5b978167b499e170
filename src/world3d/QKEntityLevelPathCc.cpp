/*
 * Builds the visible track of one level section and places other nodes along it. The constructor
 * prepares one program state from the path model. Later setSectionKey stores the key and hands the
 * matching section to applySection, which adds a shape per segment, each using that shared state.
 * placeOnPath works from the same section data but looks the record up by key on every call, so it
 * does nothing until a key is set and the scene's path knows it.
 */
#include "world3d/QKEntityLevelPathCc.h"

#include <cmath>

#include "app/util/QKMathHelpers.h"
#include "models/QKModelScene.h"
#include "models/QKModelSpriteContainers.h"
#include "models/entities/QKModelLevelPaths.h"
#include "world3d/QKLevelPathShapeCc.h"
#include "world3d/QKMaterials.h"
#include "world3d/QKScenePath.h"
#include "world3d/QKScreenScene3D.h"

QKEntityLevelPathCc* QKEntityLevelPathCc::create(const std::shared_ptr<QKModelLevelPath>& model,
                                                 QKScreenScene3D* scene) {
  auto* entity = new QKEntityLevelPathCc(model, scene);
  entity->autorelease();
  return entity;
}

QKEntityLevelPathCc::QKEntityLevelPathCc(const std::shared_ptr<QKModelLevelPath>& model, QKScreenScene3D* scene)
    : QKEntityCc(model, scene), pathModel_(model) {
  // Without a path model there is no program state either, and applySection returns early on the
  // same condition.
  if (!pathModel_) return;
  programState_ = createProgramState(materialKind(*pathModel_), true);
  if (!programState_) return;
  std::shared_ptr<QKModelScene> sceneModel = scene != nullptr ? scene->sceneModel() : nullptr;
  engine::GLProgramState& state = *programState_;
  state.setUniformVec4("diffuseColor", engine::Vec4(1.0f, 1.0f, 1.0f, 1.0f));
  state.setUniformInt("receiveShadows", 1);
  // The flag needs both modes at once; applySection tests the same pair to decide on overlay mode,
  // so the two conditions must stay alike.
  state.setUniformInt("is2dMode", sceneModel && sceneModel->essentialMode() && sceneModel->twoDMode() ? 1 : 0);
  state.setUniformFloat("incandescence", pathModel_->incandescence());
  state.setUniformFloat("specularIntensity", pathModel_->specularIntensity());
  state.setUniformFloat("specularHardness", pathModel_->specularHardness());
  const bool textured = pathModel_->texture() != nullptr;
  state.setUniformInt("hasTexture", textured ? 1 : 0);
  if (textured) {
    // Scale 1 and offset 0 leave the texture coordinates unchanged.
    state.setUniformVec2("textureScale", engine::Vec2(1.0f, 1.0f));
    state.setUniformVec2("textureOffset", engine::Vec2(0.0f, 0.0f));
  }
}

QKMaterialKind QKEntityLevelPathCc::materialKind(const QKModelLevelPath& model) {
  return model.material() == "kDefault" ? kQKMaterialDefault : kQKMaterialUnlit;
}

const QKScenePathSection* QKEntityLevelPathCc::currentSection() const {
  QKScenePath* path = scene() != nullptr ? scene()->scenePath() : nullptr;
  if (path == nullptr || sectionKey() == 0) return nullptr;
  return path->findSection(sectionKey());
}

void QKEntityLevelPathCc::setSectionKey(int key) {
  // The base class stores the key first, because currentSection reads it back through
  // sectionKey().
  QKEntityCc::setSectionKey(key);
  // A path outside any section (key 0) draws nothing.
  if (key == 0 || scene() == nullptr || scene()->scenePath() == nullptr) return;
  applySection(scene()->scenePath()->findSection(key));
}

void QKEntityLevelPathCc::applySection(const QKScenePathSection* section) {
  if (section == nullptr || !pathModel_ || section->length <= 0.0f) return;
  // The section's curves lie in scene space already, while the entity sits under the section's
  // node, which carries the section's space: the entity takes that space back out, so that its
  // shapes (whose bodies use the curves as they are) and the children it places on the path are
  // drawn where the path runs.
  if (section->node != nullptr) setAdditionalTransform(section->node->getParentToNodeTransform());
  std::shared_ptr<QKModelScene> sceneModel = scene() != nullptr ? scene()->sceneModel() : nullptr;
  const bool overlay = sceneModel && sceneModel->essentialMode() && sceneModel->twoDMode();
  for (std::size_t i = 0; i < section->segments.size(); ++i) {
    QKLevelPathShapeCc* shape = QKLevelPathShapeCc::create(scene(), pathModel_, *section, i);
    lastShape_ = shape;
    // The state is skipped when the constructor could not make one; the shape is still added.
    if (programState_) shape->setProgramStateAsMaterial(programState_.get());
    shape->setGlobalZOrder(getGlobalZOrder());
    const QKPathSegment& segment = section->segments[i];
    std::shared_ptr<QKModelSpriteContainer> texture = pathModel_->texture();
    // A segment's own texture counts only when the segment also names a concrete shape; with none
    // or an inherited shape the path's texture stays.
    if (segment.shape != kPathShapeNone && segment.shape != kPathShapeInherited && segment.texture) {
      texture = segment.texture;
    }
    if (texture) shape->setTexture(texture->textureAt(0));
    shape->setKeepsCulling(!(segment.shape == kPathShapeStrip || segment.shape == kPathShapeCubeInside));
    if (overlay) shape->setOverlayMode();
    addChild(shape);
  }
}

void QKEntityLevelPathCc::placeOnPath(engine::Node* node, float position) const {
  const QKScenePathSection* section = currentSection();
  if (node == nullptr || section == nullptr) return;
  // With 3 segments the accepted positions run from 0 up to, but not including, 3. Written as a
  // negated range, the test also turns away NaN, which would otherwise reach the index conversion.
  if (!(position >= 0.0f && position < static_cast<float>(section->segments.size()))) return;
  const float whole = std::floor(position);
  const auto i = static_cast<std::size_t>(whole);
  const float f = position - whole;
  // Each segment owns four consecutive control points: position 2.25 gives segment 2, share 0.25
  // and points 8 to 11.
  const engine::Vec3* p = &section->controlPoints[i * 4];
  const engine::Vec3 a = bezierPoint3D(f, p[0], p[1], p[2], p[3]);
  // A second point slightly further along the curve gives the facing direction; near a segment's
  // end its parameter goes a little past 1.
  const engine::Vec3 b = bezierPoint3D(f + 0.01f, p[0], p[1], p[2], p[3]);
  // Frames sit at segment boundaries, so segment i blends frames i and i + 1, and the section
  // needs one frame more than it has segments.
  const engine::Vec3 up = interpolateTranslation(f, section->frames[i], section->frames[i + 1]);
  node->setPosition3D(a);
  node->setRotationQuat(lookAtQuaternion(a, b, up));
}

void QKEntityLevelPathCc::leavePhysicsWorld() {
  for (engine::Node* child : getChildren()) {
    if (auto* shape = dynamic_cast<QKLevelPathShapeCc*>(child)) shape->leavePhysicsWorld();
  }
}

void QKEntityLevelPathCc::setGlobalZOrder(float z) {
  QKEntityCc::setGlobalZOrder(z);
  if (lastShape_ != nullptr) lastShape_->setGlobalZOrder(z);
}
