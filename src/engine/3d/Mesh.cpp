/*
 * Builds a mesh from vertex and index arrays, checks that they fit together, and turns it into
 * draw commands. Every create overload ends in init, which refuses inconsistent data before
 * storing it, measures the bounding box and installs a first material. Texture and blending are
 * remembered on the mesh as well as passed to the material, so they survive a material change. The
 * GL buffers are filled lazily from the CPU arrays by the first draw that finds a context; later
 * draws reuse them.
 */
#include "engine/3d/Mesh.h"

#include "engine/core/Services.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Material.h"
#include "engine/renderer/Pass.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Technique.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace engine {
namespace {

// Attributes are floats throughout, so the byte size follows from the count: 3 components give 12
// bytes, 2 give 8. init adds these sizes up to check the layout.
MeshVertexAttrib attrib(GLint size, GLuint location) {
  return {size, GL_FLOAT, location, static_cast<int>(size * sizeof(float))};
}

}  // namespace

Mesh* Mesh::create(const std::vector<float>& positions, const std::vector<float>& normals,
                   const std::vector<float>& texs, const IndexArray& indices) {
  // The division rounds down, so the remainder is tested too: 10 floats would give a count of 3
  // with one left over, and are refused.
  std::size_t count = positions.size() / 3;
  if (positions.size() % 3 != 0 || (!normals.empty() && normals.size() != count * 3) ||
      (!texs.empty() && texs.size() != count * 2)) {
    return nullptr;
  }
  std::vector<MeshVertexAttrib> attribs{attrib(3, GLProgram::VERTEX_ATTRIB_POSITION)};
  if (!normals.empty()) attribs.push_back(attrib(3, GLProgram::VERTEX_ATTRIB_NORMAL));
  if (!texs.empty()) attribs.push_back(attrib(2, GLProgram::VERTEX_ATTRIB_TEX_COORD));
  // Must agree with the attributes listed above and with the order of the inserts below. With
  // normals and texture coordinates a vertex is 3 + 3 + 2 = 8 floats, the texture coordinate
  // starting at float 6.
  int perVertex = 3 + (normals.empty() ? 0 : 3) + (texs.empty() ? 0 : 2);
  std::vector<float> vertices;
  vertices.reserve(count * static_cast<std::size_t>(perVertex));
  for (std::size_t i = 0; i < count; ++i) {
    vertices.insert(vertices.end(), positions.begin() + 3 * i, positions.begin() + 3 * i + 3);
    if (!normals.empty()) vertices.insert(vertices.end(), normals.begin() + 3 * i, normals.begin() + 3 * i + 3);
    if (!texs.empty()) vertices.insert(vertices.end(), texs.begin() + 2 * i, texs.begin() + 2 * i + 2);
  }
  return create(vertices, perVertex, indices, attribs);
}

Mesh* Mesh::create(const std::vector<float>& vertices, int perVertexSizeInFloat, const IndexArray& indices,
                   const std::vector<MeshVertexAttrib>& attribs) {
  auto* mesh = new Mesh();
  if (!mesh->init(vertices, perVertexSizeInFloat, indices, attribs)) {
    mesh->release();
    return nullptr;
  }
  mesh->autorelease();
  return mesh;
}

Mesh* Mesh::create(const std::vector<float>& vertices, int perVertexSizeInFloat,
                   const std::vector<unsigned short>& indices, const std::vector<MeshVertexAttrib>& attribs) {
  return create(vertices, perVertexSizeInFloat, IndexArray(indices.begin(), indices.end()), attribs);
}

bool Mesh::init(std::vector<float> vertices, int perVertexSizeInFloat, IndexArray indices,
                std::vector<MeshVertexAttrib> attribs) {
  if (perVertexSizeInFloat <= 0 || vertices.size() % static_cast<std::size_t>(perVertexSizeInFloat) != 0) return false;
  // Attributes are taken as packed in list order, so the running sum is also the offset of the
  // next one. A 12-byte normal listed before the position puts positionOffset at 3 floats.
  int layoutBytes = 0;
  int positionOffset = -1;
  for (const MeshVertexAttrib& a : attribs) {
    if (a.vertexAttrib == GLProgram::VERTEX_ATTRIB_POSITION)
      positionOffset = layoutBytes / static_cast<int>(sizeof(float));
    layoutBytes += a.attribSizeBytes;
  }
  // Position and texture coordinate sum to 20 bytes, which fits only a vertex of 5 floats. A
  // layout without a position is refused, as the box below needs one.
  if (layoutBytes != perVertexSizeInFloat * static_cast<int>(sizeof(float)) || positionOffset < 0) return false;
  std::size_t vertexCount = vertices.size() / static_cast<std::size_t>(perVertexSizeInFloat);
  // An index equal to the vertex count is already out of range, and with no vertices every index
  // is refused. The members are still untouched at this point.
  for (unsigned int index : indices) {
    if (index >= vertexCount) return false;
  }
  vertices_ = std::move(vertices);
  indices_ = std::move(indices);
  attribs_ = std::move(attribs);
  perVertexFloats_ = perVertexSizeInFloat;
  // Reads vertices_, because the parameter was moved from above.
  for (std::size_t v = 0; v < vertexCount; ++v) {
    const float* p =
        &vertices_[v * static_cast<std::size_t>(perVertexFloats_) + static_cast<std::size_t>(positionOffset)];
    Vec3 point(p[0], p[1], p[2]);
    aabb_.updateMinMax(&point, 1);
  }
  // Depends on attribs_ being stored already, since hasVertexAttrib searches it. Normals play no
  // part in the choice.
  const char* program = hasVertexAttrib(GLProgram::VERTEX_ATTRIB_TEX_COORD) ? GLProgram::SHADER_3D_POSITION_TEXTURE
                                                                            : GLProgram::SHADER_3D_POSITION;
  setGLProgramState(GLProgramState::create(GLProgramCache::getInstance()->getGLProgram(program)));
  return material_ != nullptr;
}

Mesh::~Mesh() {
  gl::deleteBuffer(vertexBuffer_);
  gl::deleteBuffer(indexBuffer_);
}

bool Mesh::hasVertexAttrib(GLuint location) const {
  for (const MeshVertexAttrib& a : attribs_) {
    if (a.vertexAttrib == location) return true;
  }
  return false;
}

void Mesh::setTexture(Texture2D* texture) {
  texture_.reset(texture);
  if (material_) material_->setTexture(texture);
}

void Mesh::setTexture(const std::string& path) {
  if (Texture2D* texture = services().textureCache->addImage(path)) setTexture(texture);
}

// A mesh without a texture or an explicit blend leaves the new material's own settings in place.
void Mesh::setMaterial(Material* material) {
  if (material == nullptr) return;
  material_.reset(material);
  if (texture_) material_->setTexture(texture_.get());
  if (blendSet_) material_->getStateBlock()->setBlendFunc(blend_);
}

// Replaces the whole material, so settings made directly on the old one are not carried over,
// apart from what setMaterial puts back.
void Mesh::setGLProgramState(GLProgramState* programState) {
  setMaterial(Material::createWithGLStateProgram(programState));
}

GLProgramState* Mesh::getGLProgramState() const {
  Technique* technique = material_ ? material_->getTechnique() : nullptr;
  Pass* pass = technique != nullptr ? technique->getPassByIndex(0) : nullptr;
  return pass != nullptr ? pass->getGLProgramState() : nullptr;
}

void Mesh::setBlendFunc(const BlendFunc& blend) {
  blend_ = blend;
  // Tells an explicit DISABLE from the initial value of blend_, so that setMaterial overrides a
  // material's blending only when asked to.
  blendSet_ = true;
  if (material_) material_->getStateBlock()->setBlendFunc(blend);
}

void Mesh::ensureBuffers() {
  // A nonzero vertex buffer name means the upload is done. Without a context both names stay 0 and
  // the next draw tries again.
  if (vertexBuffer_ != 0 || !isGLContextReady()) return;
  glGenBuffers(1, &vertexBuffer_);
  glGenBuffers(1, &indexBuffer_);
  gl::bindVertexBuffer(vertexBuffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(float)), vertices_.data(),
               GL_STATIC_DRAW);
  gl::bindIndexBuffer(indexBuffer_);
  // The element size here has to match the GL_UNSIGNED_INT that draw gives the command.
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(unsigned int)),
               indices_.data(), GL_STATIC_DRAW);
  // Immediate drawing between frames uses client memory.
  gl::bindVertexBuffer(0);
  gl::bindIndexBuffer(0);
}

void Mesh::draw(Renderer* renderer, float globalZOrder, const Mat4& transform, const Vec4& color, bool force2D,
                float depth) {
  if (!visible_ || indices_.empty() || !material_) return;
  ensureBuffers();
  MeshCommand& command = commands_.next(*renderer);
  command.init(globalZOrder, material_.get(), vertexBuffer_, indexBuffer_, GL_TRIANGLES, GL_UNSIGNED_INT,
               static_cast<GLsizei>(indices_.size()), transform);
  // The stride is in bytes: 8 floats a vertex make 32.
  command.setVertexLayout(attribs_.data(), attribs_.size(), static_cast<GLsizei>(perVertexFloats_ * sizeof(float)));
  // Multiplied per component, alpha included: a node at opacity 0.5 with a base alpha of 0.5 draws
  // at 0.25.
  command.setDisplayColor(
      Vec4(color.x * baseColor_.x, color.y * baseColor_.y, color.z * baseColor_.z, color.w * baseColor_.w));
  command.set3D(!force2D);
  command.setTransparent(transparent_);
  command.setDepth(depth);
  renderer->addCommand(&command);
}

}  // namespace engine
