// A program with the values of its own uniforms, applied each time it draws.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/math/Mat4.h"
#include "engine/math/Vec2.h"
#include "engine/math/Vec3.h"
#include "engine/math/Vec4.h"
#include "engine/platform/GL.h"
#include "engine/renderer/GLProgram.h"

namespace engine {

class Texture2D;

// Uniforms are set by name; a name the program does not have is kept and ignored. Each
// texture uniform gets its own texture unit, from 1 up in the order the names are first
// set (unit 0 is the node's own texture, CC_Texture0; the names CC_Texture0 to
// CC_Texture3 keep their units). A callback runs every time the state is applied and
// sets the uniform itself.
class GLProgramState : public Ref {
 public:
  using UniformCallback = std::function<void(GLProgram* program, Uniform* uniform)>;

  // A state of its own for `program`; null for a null program. Autoreleased.
  static GLProgramState* create(GLProgram* program);
  // The one state shared by every node that draws with the program and no uniforms of its own.
  static GLProgramState* getOrCreateWithGLProgram(GLProgram* program);
  // The same for a program of the program cache; null when there is none by that name.
  static GLProgramState* getOrCreateWithGLProgramName(const std::string& name);
  // Drops the shared states (the director's end).
  static void purgeSharedStates();

  GLProgram* getGLProgram() const { return program_.get(); }
  // A new state of the same program with a copy of every value and callback. Autoreleased.
  GLProgramState* clone() const;

  // Uses the program, sets the built-ins with this model-view, then this state's uniforms.
  void apply(const Mat4& modelView);
  // Only this state's uniforms (the program must be in use).
  void applyUniforms();

  void setUniformInt(const std::string& name, int value);
  void setUniformFloat(const std::string& name, float value);
  void setUniformFloatv(const std::string& name, std::size_t count, const float* values);
  void setUniformVec2(const std::string& name, const Vec2& value);
  void setUniformVec3(const std::string& name, const Vec3& value);
  void setUniformVec3v(const std::string& name, std::size_t count, const Vec3* values);
  void setUniformVec4(const std::string& name, const Vec4& value);
  void setUniformMat4(const std::string& name, const Mat4& value);
  // The texture is retained; null binds texture 0.
  void setUniformTexture(const std::string& name, Texture2D* texture);
  void setUniformTexture(const std::string& name, GLuint textureName);
  void setUniformCallback(const std::string& name, UniformCallback callback);

  // The place of a uniform's value, for code that sets the same uniforms at every draw: found
  // (or made, holding an empty float array until set) once by name, it stays valid for the
  // state's life, and the setters below reach the value without a look-up by name.
  using UniformHandle = std::size_t;
  UniformHandle uniformHandle(const std::string& name);
  void setUniformIntAt(UniformHandle handle, int value);
  void setUniformFloatvAt(UniformHandle handle, std::size_t count, const float* values);
  void setUniformVec3vAt(UniformHandle handle, std::size_t count, const Vec3* values);

  std::size_t getUniformCount() const { return values_.size(); }
  // What was set under a name, for the code that checks it: whether a value (of any kind)
  // is there, an int's value, the floats of a float, vector or matrix value (empty for other
  // kinds), the texture name of a texture value, and whether a callback provides it.
  bool hasUniform(const std::string& name) const { return indexByName_.count(name) != 0; }
  bool getUniformInt(const std::string& name, int* value) const;
  std::vector<float> getUniformFloats(const std::string& name) const;
  bool getUniformTextureName(const std::string& name, GLuint* textureName) const;
  bool hasUniformCallback(const std::string& name) const;
  // The texture unit given to a texture uniform, or -1.
  int getTextureUnit(const std::string& name) const;

 protected:
  explicit GLProgramState(GLProgram* program);
  ~GLProgramState() override;

 private:
  enum class Kind { INT, FLOAT, FLOAT_ARRAY, VEC2, VEC3, VEC3_ARRAY, VEC4, MAT4, TEXTURE, CALLBACK };
  struct Value {
    std::string name;
    Kind kind = Kind::INT;
    int intValue = 0;
    std::vector<float> floats;
    RefPtr<Texture2D> texture;
    GLuint textureName = 0;
    GLuint textureUnit = 0;
    UniformCallback callback;
    Uniform uniform;  // location resolved once the program is linked
  };

  Value& valueFor(const std::string& name, Kind kind);
  void setFloats(const std::string& name, Kind kind, const float* values, std::size_t count);
  void resolveLocations();

  RefPtr<GLProgram> program_;
  std::vector<Value> values_;
  std::unordered_map<std::string, std::size_t> indexByName_;
  GLuint nextTextureUnit_ = 1;
  bool resolved_ = false;
};

}  // namespace engine
