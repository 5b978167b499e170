/*
 * Builds, copies and binds the tree of material, techniques and passes that says how a mesh is
 * drawn. Objects are made from the top down: a parent exists first, is given to the child through
 * setParent, and then keeps the child in its list. Cloning walks the same tree in the same order.
 * For a draw, the passes of the current technique are bound one by one, each with state values its
 * caller has already resolved.
 */
#include "engine/renderer/Material.h"

#include "engine/core/Services.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Pass.h"
#include "engine/renderer/Technique.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace engine {

// --- Material ---

Material* Material::create() {
  auto* material = new Material();
  material->autorelease();
  return material;
}

Material* Material::createWithGLStateProgram(GLProgramState* programState) {
  if (programState == nullptr) return nullptr;
  Material* material = create();
  material->addTechnique(Technique::createWithGLProgramState(material, programState));
  return material;
}

Material::~Material() = default;

void Material::addTechnique(Technique* technique) {
  if (technique == nullptr) return;
  technique->setParent(this);
  techniques_.emplace_back(technique);
  // techniques_ only ever grows, so this plain pointer stays valid as long as the material does.
  if (currentTechnique_ == nullptr) currentTechnique_ = technique;
}

Technique* Material::getTechniqueByName(const std::string& name) const {
  for (const RefPtr<Technique>& technique : techniques_) {
    // With duplicate names the technique added first wins.
    if (technique->getName() == name) return technique.get();
  }
  return nullptr;
}

Technique* Material::getTechniqueByIndex(std::size_t index) const {
  return index < techniques_.size() ? techniques_[index].get() : nullptr;
}

void Material::setTechnique(const std::string& name) {
  if (Technique* technique = getTechniqueByName(name)) currentTechnique_ = technique;
}

void Material::setTexture(Texture2D* texture) {
  for (const RefPtr<Technique>& technique : techniques_) {
    for (const RefPtr<Pass>& pass : technique->getPasses()) pass->setTexture(texture);
  }
}

Material* Material::clone() const {
  Material* copy = create();
  copy->name_ = name_;
  copy->copyStateFrom(*this);
  for (const RefPtr<Technique>& technique : techniques_) {
    Technique* techniqueCopy = technique->clone(copy);
    copy->addTechnique(techniqueCopy);
    // Matched by identity, not by name, so unnamed or equally named techniques work. addTechnique
    // has already made the first copy current; if the second of two is current here, this line
    // moves the clone on to its second.
    if (technique.get() == currentTechnique_) copy->currentTechnique_ = techniqueCopy;
  }
  return copy;
}

// --- Technique ---

Technique* Technique::create(Material* parent) {
  auto* technique = new Technique();
  technique->setParent(parent);
  technique->autorelease();
  return technique;
}

Technique* Technique::createWithGLProgramState(Material* parent, GLProgramState* programState) {
  Technique* technique = create(parent);
  technique->addPass(Pass::createWithGLProgramState(technique, programState));
  return technique;
}

Technique::~Technique() = default;

void Technique::addPass(Pass* pass) {
  if (pass == nullptr) return;
  pass->setParent(this);
  passes_.emplace_back(pass);
}

Pass* Technique::getPassByIndex(std::size_t index) const {
  return index < passes_.size() ? passes_[index].get() : nullptr;
}

// The cast is unchecked: it relies on create and addTechnique being given nothing but a Material
// as the parent.
Material* Technique::getMaterial() const { return static_cast<Material*>(getParent()); }

Technique* Technique::clone(Material* parent) const {
  Technique* copy = create(parent);
  copy->name_ = name_;
  copy->copyStateFrom(*this);
  // Each pass is cloned with the new technique as its parent, so getTechnique on the copy never
  // leads back to the source.
  for (const RefPtr<Pass>& pass : passes_) copy->addPass(pass->clone(copy));
  return copy;
}

// --- Pass ---

Pass* Pass::createWithGLProgramState(Technique* parent, GLProgramState* programState) {
  auto* pass = new Pass();
  pass->setParent(parent);
  pass->programState_.reset(programState);
  pass->autorelease();
  return pass;
}

Pass::~Pass() = default;

void Pass::setGLProgramState(GLProgramState* programState) { programState_.reset(programState); }

void Pass::setTexture(Texture2D* texture) { texture_.reset(texture); }

Technique* Pass::getTechnique() const { return static_cast<Technique*>(getParent()); }

Pass* Pass::clone(Technique* parent) const {
  // The program state is cloned to separate the uniforms, while the texture below is shared by
  // both passes. A pass without a program state gives a copy without one.
  Pass* copy = createWithGLProgramState(parent, programState_ ? programState_->clone() : nullptr);
  copy->texture_ = texture_;
  copy->copyStateFrom(*this);
  return copy;
}

bool Pass::bind(const Mat4& modelView, const Vec4& color, const StateBlock::Values& state) const {
  if (!programState_) return false;
  GLProgram* program = programState_->getGLProgram();
  program->use();
  if (!program->isLinked()) return false;
  program->setUniformsForBuiltins(modelView);
  program->setUniformLocationWith4f(program->getColorUniformLocation(), color.x, color.y, color.z, color.w);
  Texture2D* texture = texture_ ? texture_.get() : services().textureCache->getWhiteTexture();
  gl::bindTexture2D(texture->getName());
  // After the texture: a state's own CC_Texture0 wins.
  programState_->applyUniforms();
  // Applies the values passed in, not this pass's own block, so a change the caller made after
  // resolving them takes effect, such as MeshCommand turning depth writes off.
  state.apply();
  return true;
}

}  // namespace engine
