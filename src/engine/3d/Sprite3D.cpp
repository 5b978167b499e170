/*
 * Holds a list of meshes and applies node-level settings to them. Meshes come from a model file or
 * from addMesh(), and the setters for texture, program state, material, blending and culling reach
 * the meshes present at the time of the call. When drawn, the meshes share one transform, tint and
 * depth, and visit() decides whether the subtree is marked as 3D.
 */
#include "engine/3d/Sprite3D.h"

#include "engine/2d/Camera.h"
#include "engine/3d/Bundle3D.h"
#include "engine/3d/Mesh.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Material.h"

namespace engine {

Sprite3D* Sprite3D::create() {
  auto* sprite = new Sprite3D();
  sprite->init();
  sprite->autorelease();
  return sprite;
}

Sprite3D* Sprite3D::create(const std::string& modelPath) {
  auto* sprite = new Sprite3D();
  if (!sprite->init() || !sprite->initWithFile(modelPath)) {
    sprite->release();
    return nullptr;
  }
  sprite->autorelease();
  return sprite;
}

// Defaulted here because the header only declares Mesh, and releasing the meshes needs its full
// type.
Sprite3D::~Sprite3D() = default;

// The old meshes go first, so a failed load leaves the sprite empty instead of keeping the
// previous model.
bool Sprite3D::initWithFile(const std::string& path) {
  meshes_.clear();
  std::vector<MeshData> datas;
  if (!Bundle3D::loadObj(path, datas)) return false;
  for (const MeshData& data : datas) {
    // The attributes must follow the order of the floats in a vertex. Position, normal and texture
    // coordinates take 12 + 12 + 8 = 32 bytes, or eight floats.
    std::vector<MeshVertexAttrib> attribs{{3, GL_FLOAT, GLProgram::VERTEX_ATTRIB_POSITION, 12}};
    if (data.hasNormals) attribs.push_back({3, GL_FLOAT, GLProgram::VERTEX_ATTRIB_NORMAL, 12});
    if (data.hasTexCoords) attribs.push_back({2, GL_FLOAT, GLProgram::VERTEX_ATTRIB_TEX_COORD, 8});
    Mesh* mesh = Mesh::create(data.vertices, data.vertexSizeInFloats(), data.indices, attribs);
    // One mesh that cannot be made does not fail the model; the load fails when none is left.
    if (mesh == nullptr) continue;
    mesh->setName(data.name);
    mesh->setBaseColor(data.diffuseColor);
    if (!data.diffuseTexture.empty()) mesh->setTexture(data.diffuseTexture);
    addMesh(mesh);
  }
  return !meshes_.empty();
}

void Sprite3D::addMesh(Mesh* mesh) {
  if (mesh != nullptr) meshes_.emplace_back(mesh);
}

Mesh* Sprite3D::getMesh() const { return meshes_.empty() ? nullptr : meshes_.front().get(); }

Mesh* Sprite3D::getMeshByIndex(std::size_t index) const {
  return index < meshes_.size() ? meshes_[index].get() : nullptr;
}

// Names need not be unique: the first match in the order of adding is returned.
Mesh* Sprite3D::getMeshByName(const std::string& name) const {
  for (const RefPtr<Mesh>& mesh : meshes_) {
    if (mesh->getName() == name) return mesh.get();
  }
  return nullptr;
}

void Sprite3D::setTexture(Texture2D* texture) {
  for (const RefPtr<Mesh>& mesh : meshes_) mesh->setTexture(texture);
}

void Sprite3D::setTexture(const std::string& path) {
  for (const RefPtr<Mesh>& mesh : meshes_) mesh->setTexture(path);
}

void Sprite3D::setGLProgramState(GLProgramState* programState) {
  Node::setGLProgramState(programState);
  // Null reaches the node but leaves the meshes with the materials they have.
  if (programState == nullptr) return;
  for (const RefPtr<Mesh>& mesh : meshes_) mesh->setGLProgramState(programState);
}

void Sprite3D::setMaterial(Material* material) {
  if (material == nullptr) return;
  for (std::size_t i = 0; i < meshes_.size(); ++i) {
    meshes_[i]->setMaterial(i == 0 ? material : material->clone());
  }
}

void Sprite3D::setMaterial(Material* material, std::size_t meshIndex) {
  if (Mesh* mesh = getMeshByIndex(meshIndex)) mesh->setMaterial(material);
}

Material* Sprite3D::getMaterial(std::size_t meshIndex) const {
  Mesh* mesh = getMeshByIndex(meshIndex);
  return mesh != nullptr ? mesh->getMaterial() : nullptr;
}

// The value is remembered for getBlendFunc(), but addMesh() does not apply it to a mesh added
// later.
void Sprite3D::setBlendFunc(const BlendFunc& blend) {
  blend_ = blend;
  for (const RefPtr<Mesh>& mesh : meshes_) mesh->setBlendFunc(blend);
}

void Sprite3D::setCullFaceEnabled(bool enabled) {
  for (const RefPtr<Mesh>& mesh : meshes_) mesh->getMaterial()->getStateBlock()->setCullFace(enabled);
}

AABB Sprite3D::getAABB() const {
  AABB box;
  for (const RefPtr<Mesh>& mesh : meshes_) box.merge(mesh->getAABB());
  return box;
}

void Sprite3D::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) {
  // The flag goes through Node::visit() so that it covers the children too; in the 2D queue the
  // parent's flags pass unchanged.
  Node::visit(renderer, parentTransform, force2D_ ? parentFlags : parentFlags | FLAGS_RENDER_AS_3D);
}

void Sprite3D::draw(Renderer* renderer, const Mat4& transform, std::uint32_t /*flags*/) {
  if (meshes_.empty()) return;
  const Color3B& color = getDisplayedColor();
  Vec4 tint(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, getDisplayedOpacity() / 255.0f);
  const Camera* camera = Camera::getVisitingCamera();
  // The depth is taken once from the node's transform, so the meshes of one sprite carry equal
  // depths; without a visiting camera it is 0.
  float depth = camera != nullptr ? camera->getDepthInView(transform) : 0.0f;
  for (const RefPtr<Mesh>& mesh : meshes_) mesh->draw(renderer, globalZOrder_, transform, tint, force2D_, depth);
}

}  // namespace engine
