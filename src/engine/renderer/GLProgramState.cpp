/*
 * Records uniform values by name and sends them to GL when the state is applied, so values can be
 * set before the program is linked. They sit in one vector, with a map from name to index; entries
 * are never removed, so an index can serve as a lasting handle. A setter stores a value with its
 * kind, and applyUniforms switches on that kind. Locations are looked up on the first apply with a
 * linked program, and again after a new name is added. States shared between nodes live in a map
 * keyed by program.
 */
#include "engine/renderer/GLProgramState.h"

#include <cstring>

#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Texture2D.h"

namespace engine {
namespace {

// The state in an entry holds a reference to the program that is its key, so the key stays valid
// as long as the entry exists.
std::unordered_map<GLProgram*, RefPtr<GLProgramState>>& sharedStates() {
  static std::unordered_map<GLProgram*, RefPtr<GLProgramState>> states;
  return states;
}

// The fixed unit of a built-in sampler name, or -1.
int builtinSamplerUnit(const std::string& name) {
  // Relies on the four sampler enumerators being consecutive: UNIFORM_SAMPLER0 + 2 is
  // UNIFORM_SAMPLER2, so a match with that name gives unit 2.
  for (int unit = 0; unit < 4; ++unit) {
    if (name == GLProgram::UNIFORM_NAMES[GLProgram::UNIFORM_SAMPLER0 + unit]) return unit;
  }
  return -1;
}

}  // namespace

GLProgramState* GLProgramState::create(GLProgram* program) {
  if (program == nullptr) return nullptr;
  auto* state = new GLProgramState(program);
  state->autorelease();
  return state;
}

GLProgramState* GLProgramState::getOrCreateWithGLProgram(GLProgram* program) {
  if (program == nullptr) return nullptr;
  // For a new program this adds an empty entry, which the next line fills. create does not touch
  // the map, so the reference stays good meanwhile.
  RefPtr<GLProgramState>& shared = sharedStates()[program];
  if (!shared) shared.reset(create(program));
  return shared.get();
}

GLProgramState* GLProgramState::getOrCreateWithGLProgramName(const std::string& name) {
  return getOrCreateWithGLProgram(GLProgramCache::getInstance()->getGLProgram(name));
}

// A state that is still retained elsewhere lives on, but the next request for its program makes a
// new shared one.
void GLProgramState::purgeSharedStates() { sharedStates().clear(); }

GLProgramState::GLProgramState(GLProgram* program) : program_(program) {}

GLProgramState* GLProgramState::clone() const {
  GLProgramState* copy = create(program_.get());
  copy->values_ = values_;
  copy->indexByName_ = indexByName_;
  copy->nextTextureUnit_ = nextTextureUnit_;
  // The copied values carry locations found in the same program, so the flag is as true for the
  // copy as for this state.
  copy->resolved_ = resolved_;
  return copy;
}

GLProgramState::~GLProgramState() = default;

// The result refers into values_, and adding another name may move the vector's storage, so finish
// with it before any call that can add one.
GLProgramState::Value& GLProgramState::valueFor(const std::string& name, Kind kind) {
  auto found = indexByName_.find(name);
  if (found == indexByName_.end()) {
    found = indexByName_.emplace(name, values_.size()).first;
    Value value;
    value.name = name;
    value.uniform.name = name;
    if (kind == Kind::TEXTURE) {
      int fixed = builtinSamplerUnit(name);
      value.textureUnit = fixed >= 0 ? static_cast<GLuint>(fixed) : nextTextureUnit_++;
    }
    values_.push_back(std::move(value));
    // The new entry has no location yet, so the next applyUniforms must look them up again. A
    // change of value or kind needs no look-up, because the location depends on the name alone.
    resolved_ = false;
  }
  Value& value = values_[found->second];
  if (kind == Kind::TEXTURE && value.kind != Kind::TEXTURE) {
    int fixed = builtinSamplerUnit(name);
    value.textureUnit = fixed >= 0 ? static_cast<GLuint>(fixed) : nextTextureUnit_++;
  }
  value.kind = kind;
  return value;
}

void GLProgramState::setFloats(const std::string& name, Kind kind, const float* values, std::size_t count) {
  Value& value = valueFor(name, kind);
  // The floats are copied, so callers may pass arrays that live on their stack.
  value.floats.assign(values, values + count);
}

void GLProgramState::setUniformInt(const std::string& name, int value) { setUniformIntAt(uniformHandle(name), value); }

void GLProgramState::setUniformFloat(const std::string& name, float value) { setFloats(name, Kind::FLOAT, &value, 1); }

void GLProgramState::setUniformFloatv(const std::string& name, std::size_t count, const float* values) {
  setUniformFloatvAt(uniformHandle(name), count, values);
}

void GLProgramState::setUniformVec2(const std::string& name, const Vec2& value) {
  const float floats[2] = {value.x, value.y};
  setFloats(name, Kind::VEC2, floats, 2);
}

void GLProgramState::setUniformVec3(const std::string& name, const Vec3& value) {
  const float floats[3] = {value.x, value.y, value.z};
  setFloats(name, Kind::VEC3, floats, 3);
}

void GLProgramState::setUniformVec3v(const std::string& name, std::size_t count, const Vec3* values) {
  setUniformVec3vAt(uniformHandle(name), count, values);
}

GLProgramState::UniformHandle GLProgramState::uniformHandle(const std::string& name) {
  auto found = indexByName_.find(name);
  // An existing entry keeps its kind and value until a setter changes them.
  if (found != indexByName_.end()) return found->second;
  valueFor(name, Kind::FLOAT_ARRAY);
  return values_.size() - 1;
}

// The handle indexes values_ without a range check, so it must come from this state's
// uniformHandle. One taken before a clone also fits the clone, which has the same entries in the
// same order.
void GLProgramState::setUniformIntAt(UniformHandle handle, int value) {
  Value& entry = values_[handle];
  entry.kind = Kind::INT;
  entry.intValue = value;
}

void GLProgramState::setUniformFloatvAt(UniformHandle handle, std::size_t count, const float* values) {
  Value& entry = values_[handle];
  entry.kind = Kind::FLOAT_ARRAY;
  entry.floats.assign(values, values + count);
}

void GLProgramState::setUniformVec3vAt(UniformHandle handle, std::size_t count, const Vec3* values) {
  Value& entry = values_[handle];
  entry.kind = Kind::VEC3_ARRAY;
  // Vectors are flattened: two of them become six floats, with the second one's y at index 4.
  // applyUniforms divides the size by 3 to get the count back.
  entry.floats.resize(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    entry.floats[i * 3] = values[i].x;
    entry.floats[i * 3 + 1] = values[i].y;
    entry.floats[i * 3 + 2] = values[i].z;
  }
}

void GLProgramState::setUniformVec4(const std::string& name, const Vec4& value) {
  const float floats[4] = {value.x, value.y, value.z, value.w};
  setFloats(name, Kind::VEC4, floats, 4);
}

void GLProgramState::setUniformMat4(const std::string& name, const Mat4& value) {
  setFloats(name, Kind::MAT4, value.m, 16);
}

void GLProgramState::setUniformTexture(const std::string& name, Texture2D* texture) {
  Value& value = valueFor(name, Kind::TEXTURE);
  value.texture.reset(texture);
  // With this cleared, a null texture makes applyUniforms bind 0 and not a name set earlier.
  value.textureName = 0;
}

void GLProgramState::setUniformTexture(const std::string& name, GLuint textureName) {
  Value& value = valueFor(name, Kind::TEXTURE);
  // applyUniforms prefers a Texture2D to a bare name, so the old one has to go for the name to
  // count.
  value.texture.reset();
  value.textureName = textureName;
}

void GLProgramState::setUniformCallback(const std::string& name, UniformCallback callback) {
  valueFor(name, Kind::CALLBACK).callback = std::move(callback);
}

int GLProgramState::getTextureUnit(const std::string& name) const {
  auto found = indexByName_.find(name);
  if (found == indexByName_.end() || values_[found->second].kind != Kind::TEXTURE) return -1;
  return static_cast<int>(values_[found->second].textureUnit);
}

bool GLProgramState::getUniformInt(const std::string& name, int* value) const {
  auto found = indexByName_.find(name);
  if (found == indexByName_.end() || values_[found->second].kind != Kind::INT) return false;
  *value = values_[found->second].intValue;
  return true;
}

std::vector<float> GLProgramState::getUniformFloats(const std::string& name) const {
  auto found = indexByName_.find(name);
  if (found == indexByName_.end()) return {};
  const Value& value = values_[found->second];
  // An entry that changed kind may still hold floats from before, so the kind decides here, not
  // whether the vector is empty.
  if (value.kind == Kind::INT || value.kind == Kind::TEXTURE || value.kind == Kind::CALLBACK) return {};
  return value.floats;
}

bool GLProgramState::getUniformTextureName(const std::string& name, GLuint* textureName) const {
  auto found = indexByName_.find(name);
  if (found == indexByName_.end() || values_[found->second].kind != Kind::TEXTURE) return false;
  const Value& value = values_[found->second];
  *textureName = value.texture ? value.texture->getName() : value.textureName;
  return true;
}

bool GLProgramState::hasUniformCallback(const std::string& name) const {
  auto found = indexByName_.find(name);
  return found != indexByName_.end() && values_[found->second].kind == Kind::CALLBACK;
}

// Needs a linked program: once resolved_ is set, a location recorded as -1 stays so until a new
// name is added.
void GLProgramState::resolveLocations() {
  for (Value& value : values_) {
    if (const Uniform* uniform = program_->getUniform(value.name)) {
      value.uniform = *uniform;
    } else {
      value.uniform.location = -1;
    }
  }
  resolved_ = true;
}

void GLProgramState::apply(const Mat4& modelView) {
  // use may compile and link a program that waited for a context, so isLinked is asked only
  // afterwards.
  program_->use();
  if (!program_->isLinked()) return;
  program_->setUniformsForBuiltins(modelView);
  // This state's values go last, so one set under a built-in's name overrides the built-in.
  applyUniforms();
}

void GLProgramState::applyUniforms() {
  if (!program_->isLinked()) return;
  if (!resolved_) resolveLocations();
  GLProgram* program = program_.get();
  for (Value& value : values_) {
    GLint location = value.uniform.location;
    if (value.kind == Kind::CALLBACK) {
      // Callbacks run even when the program lacks the uniform; the location they get is then -1. A
      // callback must not set a new name on this state, since growing values_ would break this
      // loop.
      if (value.callback) value.callback(program, &value.uniform);
      continue;
    }
    if (location < 0) continue;
    // The fixed-size kinds can index f directly because their setters store exactly that many
    // floats. Only the array kinds can be empty.
    const float* f = value.floats.data();
    auto count = static_cast<unsigned>(value.floats.size());
    switch (value.kind) {
      case Kind::INT:
        program->setUniformLocationWith1i(location, value.intValue);
        break;
      case Kind::FLOAT:
        program->setUniformLocationWith1f(location, f[0]);
        break;
      case Kind::FLOAT_ARRAY:
        program->setUniformLocationWith1fv(location, f, count);
        break;
      case Kind::VEC2:
        program->setUniformLocationWith2f(location, f[0], f[1]);
        break;
      case Kind::VEC3:
        program->setUniformLocationWith3f(location, f[0], f[1], f[2]);
        break;
      case Kind::VEC3_ARRAY:
        program->setUniformLocationWith3fv(location, f, count / 3);
        break;
      case Kind::VEC4:
        program->setUniformLocationWith4f(location, f[0], f[1], f[2], f[3]);
        break;
      case Kind::MAT4:
        program->setUniformLocationWithMatrix4fv(location, f, 1);
        break;
      case Kind::TEXTURE: {
        // Read at each apply, so the name the texture has now is bound, not the one it had when it
        // was set.
        GLuint name = value.texture ? value.texture->getName() : value.textureName;
        gl::bindTexture2DN(value.textureUnit, name);
        // A sampler uniform holds a unit number, not a texture name: texture 12 on unit 3 sends 3.
        program->setUniformLocationWith1i(location, static_cast<GLint>(value.textureUnit));
        break;
      }
      case Kind::CALLBACK:
        break;
    }
  }
}

}  // namespace engine
