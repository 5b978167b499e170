// A GL shader program with the engine's built-in attribute and uniform names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/math/Mat4.h"
#include "engine/platform/GL.h"

namespace engine {

// An active uniform of a linked program.
struct Uniform {
  GLint location = -1;
  GLint size = 0;
  GLenum type = 0;
  std::string name;
};

// Shader sources are GLSL as written for GL ES 2 and desktop GL 2 alike: no version line,
// attribute/varying, precision qualifiers allowed. Every source gets, in front of it, a
// version line that accepts all of that, the built-in uniform declarations (CC_PMatrix,
// CC_MVMatrix, CC_MVPMatrix, CC_NormalMatrix, CC_Time, CC_SinTime, CC_CosTime, CC_Random01,
// CC_Texture0 to CC_Texture3: a game's shader uses them without declaring them), then the
// compile-time defines and headers. Attribute locations are fixed by name before linking
// (a_position 0, a_color 1, a_texCoord 2, ...).
//
// Without a GL context the sources are kept and the program is compiled and linked when
// it is first used with one.
class GLProgram : public Ref {
 public:
  enum VertexAttrib : GLuint {
    VERTEX_ATTRIB_POSITION = 0,
    VERTEX_ATTRIB_COLOR = 1,
    VERTEX_ATTRIB_TEX_COORD = 2,
    VERTEX_ATTRIB_TEX_COORD1 = 3,
    VERTEX_ATTRIB_TEX_COORD2 = 4,
    VERTEX_ATTRIB_TEX_COORD3 = 5,
    VERTEX_ATTRIB_NORMAL = 6,
    VERTEX_ATTRIB_BLEND_WEIGHT = 7,
    VERTEX_ATTRIB_BLEND_INDEX = 8,
    VERTEX_ATTRIB_TANGENT = 9,
    VERTEX_ATTRIB_BINORMAL = 10,
    VERTEX_ATTRIB_MAX = 11,
  };

  // Names of the built-in programs in the program cache.
  static const char* const SHADER_NAME_POSITION_TEXTURE_COLOR;
  // The same for vertices already in world space (sprite batches): only CC_PMatrix applies.
  static const char* const SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP;
  // Positions and texture coordinates; the bound texture times the uniform "u_color".
  static const char* const SHADER_NAME_POSITION_COLOR;
  // Positions only, in the uniform colour "u_color".
  static const char* const SHADER_NAME_POSITION_U_COLOR;
  // Meshes, unlit: "u_color" alone, or times the texture.
  static const char* const SHADER_3D_POSITION;
  static const char* const SHADER_3D_POSITION_TEXTURE;

  static const char* const ATTRIBUTE_NAME_POSITION;
  static const char* const ATTRIBUTE_NAME_COLOR;
  static const char* const ATTRIBUTE_NAME_TEX_COORD;
  static const char* const ATTRIBUTE_NAME_TEX_COORD1;
  static const char* const ATTRIBUTE_NAME_TEX_COORD2;
  static const char* const ATTRIBUTE_NAME_TEX_COORD3;
  static const char* const ATTRIBUTE_NAME_NORMAL;
  static const char* const ATTRIBUTE_NAME_BLEND_WEIGHT;
  static const char* const ATTRIBUTE_NAME_BLEND_INDEX;
  static const char* const ATTRIBUTE_NAME_TANGENT;
  static const char* const ATTRIBUTE_NAME_BINORMAL;

  enum BuiltinUniform {
    UNIFORM_P_MATRIX,
    UNIFORM_MV_MATRIX,
    UNIFORM_MVP_MATRIX,
    UNIFORM_NORMAL_MATRIX,
    UNIFORM_TIME,
    UNIFORM_SIN_TIME,
    UNIFORM_COS_TIME,
    UNIFORM_RANDOM01,
    UNIFORM_SAMPLER0,
    UNIFORM_SAMPLER1,
    UNIFORM_SAMPLER2,
    UNIFORM_SAMPLER3,
    UNIFORM_MAX,
  };
  static const char* const UNIFORM_NAMES[UNIFORM_MAX];

  // A new program, compiled (with a context), attributes bound and linked. Null, with the
  // compiler's log written to the debug log, when it does not compile or link.
  static GLProgram* createWithByteArrays(const char* vertexSource, const char* fragmentSource);
  static GLProgram* createWithByteArrays(const char* vertexSource, const char* fragmentSource,
                                         const std::string& compileTimeHeaders, const std::string& compileTimeDefines);

  GLProgram();
  // Compiles both shaders (with a context) and binds the standard attribute names; call
  // link next. False when a shader does not compile.
  bool initWithByteArrays(const char* vertexSource, const char* fragmentSource);
  bool initWithByteArrays(const char* vertexSource, const char* fragmentSource, const std::string& compileTimeHeaders,
                          const std::string& compileTimeDefines);
  // Binds an attribute to a location; takes effect at link.
  void bindAttribLocation(const std::string& attributeName, GLuint index);
  // Links and reads the uniform locations. False when linking fails.
  bool link();
  // Kept for code written against the platform: locations are read at link already.
  void updateUniforms() {}
  // Makes the program current (compiling and linking it first if it waited for a context).
  void use();
  // Compiles and links a program that waited for a context, once there is one.
  void ensureLinked();

  bool isLinked() const { return linked_; }
  GLuint getProgram() const { return program_; }
  // -1 when the program has no such active uniform (or is not linked).
  GLint getUniformLocationForName(const char* name) const;
  GLint getAttribLocation(const std::string& attributeName) const;
  const Uniform* getUniform(const std::string& name) const;
  const std::unordered_map<std::string, Uniform>& getUniforms() const { return uniforms_; }
  GLint getBuiltinUniformLocation(BuiltinUniform uniform) const { return builtinLocations_[uniform]; }
  // The location of "u_color", the tint the engine's mesh draws set, or -1.
  GLint getColorUniformLocation() const { return colorLocation_; }

  void setUniformLocationWith1i(GLint location, GLint value);
  void setUniformLocationWith1f(GLint location, GLfloat value);
  void setUniformLocationWith2f(GLint location, GLfloat x, GLfloat y);
  void setUniformLocationWith3f(GLint location, GLfloat x, GLfloat y, GLfloat z);
  void setUniformLocationWith4f(GLint location, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
  void setUniformLocationWith1fv(GLint location, const GLfloat* values, unsigned count);
  void setUniformLocationWith3fv(GLint location, const GLfloat* values, unsigned count);
  void setUniformLocationWith4fv(GLint location, const GLfloat* values, unsigned count);
  void setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrices, unsigned count);

  // The setters above skip the GL call when the uniform already holds the value (GL keeps
  // uniform values per program): a projection, a colour or a sampler unit set for every draw
  // costs nothing after the first; so does an array whose values fit the record of its first
  // location (a few lights, one matrix). So a program's uniforms are set through these setters
  // (or a GLProgramState), not with glUniform directly.

  // The built-in uniforms from the director's stacks: CC_PMatrix the projection top,
  // CC_MVMatrix the model-view top (or the given matrix), CC_MVPMatrix their product,
  // CC_NormalMatrix the model-view's inverse transpose, the time values, a random number,
  // and the samplers CC_Texture0..3 on units 0..3.
  void setUniformsForBuiltins();
  void setUniformsForBuiltins(const Mat4& modelView);

  // The line put in front of every shader, chosen from the context's GLSL version.
  static const std::string& versionHeader();

 protected:
  ~GLProgram() override;

 private:
  bool compileAndAttach();
  bool compileShader(GLuint* shader, GLenum type, const std::string& source);
  std::string assembleSource(const std::string& source) const;
  void bindStandardAttributes();
  void readUniforms();
  // True when the uniform at `location` holds these values already; otherwise records them
  // (the caller then uploads). Values of an int uniform are compared by their bits.
  bool holds(GLint location, const void* values, std::size_t bytes);
  // Marks `count` locations from `location` as holding unknown values.
  void forget(GLint location, unsigned count);
  // holds() for an array of `count` elements of `floatsEach` floats uploaded from its first
  // location (true for location -1: nothing to upload).
  bool holdsArray(GLint location, const GLfloat* values, unsigned count, unsigned floatsEach);

  std::string vertexSource_;
  std::string fragmentSource_;
  std::string compileTimeHeaders_;
  std::string compileTimeDefines_;
  std::unordered_map<std::string, GLuint> extraAttributeBindings_;
  bool linkWaitsForContext_ = false;

  GLuint program_ = 0;
  GLuint vertexShader_ = 0;
  GLuint fragmentShader_ = 0;
  bool linked_ = false;
  std::unordered_map<std::string, Uniform> uniforms_;
  std::array<GLint, UNIFORM_MAX> builtinLocations_;
  GLint colorLocation_ = -1;

  // The values last uploaded, by location (16 floats hold every single value we record).
  struct UploadedValue {
    bool known = false;
    std::uint8_t bytes = 0;
    // For an element after the first of an array recorded whole: the array's first location,
    // whose record a value set here makes wrong. -1 otherwise.
    GLint arrayStart = -1;
    unsigned char data[64];
  };
  std::vector<UploadedValue> uploaded_;
};

}  // namespace engine
