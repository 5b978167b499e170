/*
 * Turns a pair of GLSL texts into a linked GL program and sets its uniforms, skipping the upload
 * of values GL already holds. The order is init, bindAttribLocation if wanted, link, use, then the
 * setters. Without a GL context, init only stores the sources and link only notes the wish; the
 * first use with a context then compiles and links. Linking fills the uniform table, the built-in
 * locations and the upload records that later calls consult. Those records know only what passes
 * through this class, so uniforms should not be set around it.
 */
#include "engine/renderer/GLProgram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "base/QKDebugLog.h"
#include "engine/core/Services.h"
#include "engine/renderer/GLStateCache.h"

namespace engine {

const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR = "ShaderPositionTextureColor";
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP = "ShaderPositionTextureColor_noMVP";
const char* const GLProgram::SHADER_NAME_POSITION_COLOR = "ShaderPositionColor";
const char* const GLProgram::SHADER_NAME_POSITION_U_COLOR = "ShaderPosition_uColor";
const char* const GLProgram::SHADER_3D_POSITION = "Shader3DPosition";
const char* const GLProgram::SHADER_3D_POSITION_TEXTURE = "Shader3DPositionTexture";

const char* const GLProgram::ATTRIBUTE_NAME_POSITION = "a_position";
const char* const GLProgram::ATTRIBUTE_NAME_COLOR = "a_color";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD = "a_texCoord";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD1 = "a_texCoord1";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD2 = "a_texCoord2";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD3 = "a_texCoord3";
const char* const GLProgram::ATTRIBUTE_NAME_NORMAL = "a_normal";
const char* const GLProgram::ATTRIBUTE_NAME_BLEND_WEIGHT = "a_blendWeight";
const char* const GLProgram::ATTRIBUTE_NAME_BLEND_INDEX = "a_blendIndex";
const char* const GLProgram::ATTRIBUTE_NAME_TANGENT = "a_tangent";
const char* const GLProgram::ATTRIBUTE_NAME_BINORMAL = "a_binormal";

// The entries follow the UNIFORM_ indices: readUniforms stores the location of entry i at index i,
// and setUniformsForBuiltins reads it back by index. The four texture names must stay consecutive,
// because their index is computed as UNIFORM_SAMPLER0 + unit.
const char* const GLProgram::UNIFORM_NAMES[UNIFORM_MAX] = {
    "CC_PMatrix", "CC_MVMatrix", "CC_MVPMatrix", "CC_NormalMatrix", "CC_Time",     "CC_SinTime",
    "CC_CosTime", "CC_Random01", "CC_Texture0",  "CC_Texture1",     "CC_Texture2", "CC_Texture3",
};

namespace {

// const, not constexpr: the names above are not constant expressions (clang refuses them).
const char* const kStandardAttributes[GLProgram::VERTEX_ATTRIB_MAX] = {
    GLProgram::ATTRIBUTE_NAME_POSITION,   GLProgram::ATTRIBUTE_NAME_COLOR,        GLProgram::ATTRIBUTE_NAME_TEX_COORD,
    GLProgram::ATTRIBUTE_NAME_TEX_COORD1, GLProgram::ATTRIBUTE_NAME_TEX_COORD2,   GLProgram::ATTRIBUTE_NAME_TEX_COORD3,
    GLProgram::ATTRIBUTE_NAME_NORMAL,     GLProgram::ATTRIBUTE_NAME_BLEND_WEIGHT, GLProgram::ATTRIBUTE_NAME_BLEND_INDEX,
    GLProgram::ATTRIBUTE_NAME_TANGENT,    GLProgram::ATTRIBUTE_NAME_BINORMAL,
};

// Put in front of both sources. A uniform the shaders do not use is not active after linking, so
// its location is -1 and setting it is skipped.
constexpr const char* kBuiltinUniformDeclarations =
    "uniform mat4 CC_PMatrix;\n"
    "uniform mat4 CC_MVMatrix;\n"
    "uniform mat4 CC_MVPMatrix;\n"
    "uniform mat3 CC_NormalMatrix;\n"
    "uniform vec4 CC_Time;\n"
    "uniform vec4 CC_SinTime;\n"
    "uniform vec4 CC_CosTime;\n"
    "uniform vec4 CC_Random01;\n"
    "uniform sampler2D CC_Texture0;\n"
    "uniform sampler2D CC_Texture1;\n"
    "uniform sampler2D CC_Texture2;\n"
    "uniform sampler2D CC_Texture3;\n";

std::string readLog(GLuint object, bool isProgram) {
  GLint length = 0;
  if (isProgram) {
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  } else {
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  }
  // The reported length counts the closing null character, so a length of 1 is an empty log.
  if (length <= 1) return {};
  std::vector<char> text(static_cast<std::size_t>(length));
  if (isProgram) {
    glGetProgramInfoLog(object, length, nullptr, text.data());
  } else {
    glGetShaderInfoLog(object, length, nullptr, text.data());
  }
  return std::string(text.data());
}

// The 3×3 inverse transpose of the upper-left part of m, column-major.
void normalMatrix(const Mat4& m, float out[9]) {
  // Keeps normals perpendicular under uneven scaling. With x scaled by 2, the normal (1, 1, 0)
  // becomes (0.5, 1, 0), still at right angles to the stretched surface; the matrix itself would
  // give (2, 1, 0).
  Mat4 inverseTranspose = m.getInversed().getTransposed();
  for (int c = 0; c < 3; ++c) {
    // A column starts at c * 4 in the source and at c * 3 in out: out[3] to out[5] take m[4] to
    // m[6].
    for (int r = 0; r < 3; ++r) out[c * 3 + r] = inverseTranspose.m[c * 4 + r];
  }
}

}  // namespace

// The first call needs a current GL context, since its answer is kept for the rest of the run.
const std::string& GLProgram::versionHeader() {
  // GLSL 1.30 takes the GL ES qualifiers and keeps attribute/varying, gl_FragColor,
  // texture2D and shadow2D in a compatibility context. Older GLSL needs the qualifiers
  // defined away (a bare "precision" statement then cannot compile).
  static const std::string header = [] {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    int major = 0;
    int minor = 0;
    // "1.30" gives 1 * 100 + 30 = 130 and is accepted; "1.20" gives 120 and falls through to the
    // older header, as does a version that cannot be read.
    if (version != nullptr && std::sscanf(version, "%d.%d", &major, &minor) == 2 && major * 100 + minor >= 130) {
      return std::string("#version 130\n");
    }
    return std::string("#version 120\n#define lowp\n#define mediump\n#define highp\n");
  }();
  return header;
}

GLProgram* GLProgram::createWithByteArrays(const char* vertexSource, const char* fragmentSource) {
  return createWithByteArrays(vertexSource, fragmentSource, "", "");
}

// Without a GL context both steps answer true, so the caller gets a program that is not compiled
// yet; errors in its sources then show only in the log, at first use.
GLProgram* GLProgram::createWithByteArrays(const char* vertexSource, const char* fragmentSource,
                                           const std::string& compileTimeHeaders,
                                           const std::string& compileTimeDefines) {
  auto* program = new GLProgram();
  if (!program->initWithByteArrays(vertexSource, fragmentSource, compileTimeHeaders, compileTimeDefines) ||
      !program->link()) {
    program->release();
    return nullptr;
  }
  program->autorelease();
  return program;
}

// 0 is a valid uniform location, so "none" has to be -1 until readUniforms fills the table.
GLProgram::GLProgram() { builtinLocations_.fill(-1); }

GLProgram::~GLProgram() {
  // A shader is still set here only when the program never got as far as glLinkProgram; after that
  // call, link deletes both and zeroes them.
  if (vertexShader_ != 0 && isGLContextReady()) glDeleteShader(vertexShader_);
  if (fragmentShader_ != 0 && isGLContextReady()) glDeleteShader(fragmentShader_);
  if (program_ != 0) gl::deleteProgram(program_);
}

bool GLProgram::initWithByteArrays(const char* vertexSource, const char* fragmentSource) {
  return initWithByteArrays(vertexSource, fragmentSource, "", "");
}

bool GLProgram::initWithByteArrays(const char* vertexSource, const char* fragmentSource,
                                   const std::string& compileTimeHeaders, const std::string& compileTimeDefines) {
  vertexSource_ = vertexSource != nullptr ? vertexSource : "";
  fragmentSource_ = fragmentSource != nullptr ? fragmentSource : "";
  compileTimeHeaders_ = compileTimeHeaders;
  compileTimeDefines_ = compileTimeDefines;
  if (!isGLContextReady()) {
    // Success means only that the sources are stored; link compiles them once there is a context.
    return true;
  }
  return compileAndAttach();
}

// The order counts: GLSL wants the version line before any other code, and the defines precede the
// headers so that the header text can use them.
std::string GLProgram::assembleSource(const std::string& source) const {
  std::string text = versionHeader();
  text += kBuiltinUniformDeclarations;
  text += compileTimeDefines_;
  // The added line break keeps the next piece, in the end the #line directive, from running on
  // from the last define.
  if (!compileTimeDefines_.empty() && compileTimeDefines_.back() != '\n') text += '\n';
  text += compileTimeHeaders_;
  if (!compileTimeHeaders_.empty() && compileTimeHeaders_.back() != '\n') text += '\n';
  // Line numbers in compiler messages count from the game's own first line.
  text += "#line 1\n";
  text += source;
  return text;
}

// Leaves the shader's name in *shader, or 0 after logging the compiler's message. link takes that
// 0 as the sign of a failed compile.
bool GLProgram::compileShader(GLuint* shader, GLenum type, const std::string& source) {
  *shader = glCreateShader(type);
  std::string text = assembleSource(source);
  const GLchar* sources[] = {text.c_str()};
  glShaderSource(*shader, 1, sources, nullptr);
  glCompileShader(*shader);
  GLint status = GL_FALSE;
  glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
  if (status != GL_TRUE) {
    debugLog("GLProgram: the %s shader does not compile: %s", type == GL_VERTEX_SHADER ? "vertex" : "fragment",
             readLog(*shader, false).c_str());
    glDeleteShader(*shader);
    *shader = 0;
    return false;
  }
  return true;
}

bool GLProgram::compileAndAttach() {
  program_ = glCreateProgram();
  // A vertex shader that fails stops the fragment shader from being tried. program_ stays set
  // after a failure, so a later link does not compile again but stops at its check for missing
  // shaders.
  if (!compileShader(&vertexShader_, GL_VERTEX_SHADER, vertexSource_) ||
      !compileShader(&fragmentShader_, GL_FRAGMENT_SHADER, fragmentSource_)) {
    return false;
  }
  glAttachShader(program_, vertexShader_);
  glAttachShader(program_, fragmentShader_);
  bindStandardAttributes();
  return true;
}

void GLProgram::bindStandardAttributes() {
  // A name's place in the table becomes its attribute location, so vertex arrays set up by
  // VERTEX_ATTRIB_ index fit any program made here.
  for (GLuint i = 0; i < VERTEX_ATTRIB_MAX; ++i) {
    glBindAttribLocation(program_, i, kStandardAttributes[i]);
  }
  // Comes second so that an extra binding for a standard name replaces the location given above.
  for (const auto& [name, index] : extraAttributeBindings_) {
    glBindAttribLocation(program_, index, name.c_str());
  }
}

// Remembered as well as passed on, so a binding made before the GL program exists is applied when
// it is created. Call it before link: GL reads the bindings only while linking.
void GLProgram::bindAttribLocation(const std::string& attributeName, GLuint index) {
  extraAttributeBindings_[attributeName] = index;
  if (program_ != 0) glBindAttribLocation(program_, index, attributeName.c_str());
}

bool GLProgram::link() {
  if (!isGLContextReady()) {
    // Lets ensureLinked finish the job later; until then linked_ stays false and use does nothing.
    linkWaitsForContext_ = true;
    return true;
  }
  // No program although there is a context: the sources arrived before the context did, so they
  // are compiled now.
  if (program_ == 0 && !compileAndAttach()) {
    return false;
  }
  if (vertexShader_ == 0 || fragmentShader_ == 0) {
    return false;
  }
  glLinkProgram(program_);
  // The shaders are no longer needed once the program is linked.
  glDetachShader(program_, vertexShader_);
  glDetachShader(program_, fragmentShader_);
  glDeleteShader(vertexShader_);
  glDeleteShader(fragmentShader_);
  vertexShader_ = fragmentShader_ = 0;
  GLint status = GL_FALSE;
  glGetProgramiv(program_, GL_LINK_STATUS, &status);
  if (status != GL_TRUE) {
    debugLog("GLProgram: the program does not link: %s", readLog(program_, true).c_str());
    return false;
  }
  linked_ = true;
  linkWaitsForContext_ = false;
  readUniforms();
  return true;
}

void GLProgram::readUniforms() {
  uniforms_.clear();
  GLint count = 0;
  glGetProgramiv(program_, GL_ACTIVE_UNIFORMS, &count);
  GLint maxLength = 0;
  glGetProgramiv(program_, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
  std::vector<GLchar> name(static_cast<std::size_t>(std::max(maxLength, 1)));
  for (GLint i = 0; i < count; ++i) {
    Uniform uniform;
    glGetActiveUniform(program_, static_cast<GLuint>(i), maxLength, nullptr, &uniform.size, &uniform.type, name.data());
    uniform.name = name.data();
    // Arrays report "name[0]"; they are set by their bare name.
    if (auto bracket = uniform.name.find('['); bracket != std::string::npos) uniform.name.resize(bracket);
    uniform.location = glGetUniformLocation(program_, uniform.name.c_str());
    uniforms_[uniform.name] = uniform;
  }
  for (int i = 0; i < UNIFORM_MAX; ++i) {
    // Gives -1 for a built-in the program does not use.
    builtinLocations_[i] = glGetUniformLocation(program_, UNIFORM_NAMES[i]);
  }
  colorLocation_ = glGetUniformLocation(program_, "u_color");
  // Room for every location of the program's uniforms, array elements included.
  GLint end = 0;
  // An array of 4 at location 10 needs records up to location 13, so end becomes 14.
  for (const auto& [name, uniform] : uniforms_) end = std::max(end, uniform.location + std::max(uniform.size, 1));
  // Locations from 4096 on get no record; holds answers false for them, so their values are
  // uploaded every time.
  uploaded_.assign(static_cast<std::size_t>(std::min(end, 4096)), UploadedValue{});
}

// Finishes a link asked for before there was a context. After a failure the flag stays set and
// each use comes back here, but link then returns early because the shaders are 0.
void GLProgram::ensureLinked() {
  if (!linked_ && linkWaitsForContext_ && isGLContextReady()) {
    link();
  }
}

void GLProgram::use() {
  ensureLinked();
  // The program used before stays current. The uniform table of an unlinked program is empty, so
  // lookups by name give -1 and setters called with that do nothing.
  if (!linked_) return;
  gl::useProgram(program_);
}

GLint GLProgram::getUniformLocationForName(const char* name) const {
  if (name == nullptr) return -1;
  auto found = uniforms_.find(name);
  return found == uniforms_.end() ? -1 : found->second.location;
}

GLint GLProgram::getAttribLocation(const std::string& attributeName) const {
  if (!linked_) return -1;
  return glGetAttribLocation(program_, attributeName.c_str());
}

const Uniform* GLProgram::getUniform(const std::string& name) const {
  auto found = uniforms_.find(name);
  return found == uniforms_.end() ? nullptr : &found->second;
}

// Tells whether GL already has exactly these bytes at the location. If not, it records them as
// uploaded, so a caller that gets false must make the GL call. Values outside the table or too big
// for a record are not remembered and give false.
bool GLProgram::holds(GLint location, const void* values, std::size_t bytes) {
  if (location < 0 || static_cast<std::size_t>(location) >= uploaded_.size() || bytes > sizeof(UploadedValue::data)) {
    return false;
  }
  UploadedValue& slot = uploaded_[static_cast<std::size_t>(location)];
  if (slot.arrayStart >= 0) {
    // A value set at an array's element: the array's record no longer says what GL holds.
    uploaded_[static_cast<std::size_t>(slot.arrayStart)].known = false;
    slot.arrayStart = -1;
  }
  // Setting 0.5 twice stores four bytes and answers false, then finds them again and answers true.
  // Comparing bytes makes 0.0 and -0.0 differ, which costs one extra upload at worst.
  if (slot.known && slot.bytes == bytes && std::memcmp(slot.data, values, bytes) == 0) return true;
  slot.known = true;
  slot.bytes = static_cast<std::uint8_t>(bytes);
  std::memcpy(slot.data, values, bytes);
  return false;
}

// Makes the next set at each of these locations go to GL, whatever its value.
void GLProgram::forget(GLint location, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    auto at = static_cast<std::size_t>(location) + i;
    if (at >= uploaded_.size()) break;
    uploaded_[at].known = false;
  }
}

// The setters act on the program in use, as GL's do; -1 is ignored like GL ignores it.
void GLProgram::setUniformLocationWith1i(GLint location, GLint value) {
  // The location is checked first because holds answers false for a negative one, which would lead
  // to a pointless GL call.
  if (location >= 0 && !holds(location, &value, sizeof(value))) glUniform1i(location, value);
}
void GLProgram::setUniformLocationWith1f(GLint location, GLfloat value) {
  if (location >= 0 && !holds(location, &value, sizeof(value))) glUniform1f(location, value);
}
void GLProgram::setUniformLocationWith2f(GLint location, GLfloat x, GLfloat y) {
  const GLfloat values[2] = {x, y};
  if (location >= 0 && !holds(location, values, sizeof(values))) glUniform2f(location, x, y);
}
void GLProgram::setUniformLocationWith3f(GLint location, GLfloat x, GLfloat y, GLfloat z) {
  const GLfloat values[3] = {x, y, z};
  if (location >= 0 && !holds(location, values, sizeof(values))) glUniform3f(location, x, y, z);
}
void GLProgram::setUniformLocationWith4f(GLint location, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  const GLfloat values[4] = {x, y, z, w};
  if (location >= 0 && !holds(location, values, sizeof(values))) glUniform4f(location, x, y, z, w);
}

bool GLProgram::holdsArray(GLint location, const GLfloat* values, unsigned count, unsigned floatsEach) {
  // True here means "nothing to upload", unlike in holds, so the array setters need no check of
  // their own.
  if (location < 0) return true;
  // The first location keeps the whole array's values when they fit; the elements' own
  // locations know nothing after it, but that a value set there makes the record wrong.
  if (count > 1) {
    // Three elements set at location 5 clear the records of 6 and 7 and point both back to 5. A
    // value set later at 6 then marks 5 as unknown, and the next set of the whole array is
    // uploaded.
    forget(location + 1, count - 1);
    for (unsigned i = 1; i < count && static_cast<std::size_t>(location) + i < uploaded_.size(); ++i) {
      uploaded_[static_cast<std::size_t>(location) + i].arrayStart = location;
    }
  }
  const std::size_t bytes = static_cast<std::size_t>(count) * floatsEach * sizeof(GLfloat);
  if (holds(location, values, bytes)) return true;
  // holds leaves a record alone when the values are too big for it. Without this, a later set
  // matching that old record would be skipped although GL now has the array's values.
  if (bytes > sizeof(UploadedValue::data)) forget(location, 1);
  return false;
}

void GLProgram::setUniformLocationWith1fv(GLint location, const GLfloat* values, unsigned count) {
  if (!holdsArray(location, values, count, 1)) glUniform1fv(location, static_cast<GLsizei>(count), values);
}
void GLProgram::setUniformLocationWith3fv(GLint location, const GLfloat* values, unsigned count) {
  if (!holdsArray(location, values, count, 3)) glUniform3fv(location, static_cast<GLsizei>(count), values);
}
void GLProgram::setUniformLocationWith4fv(GLint location, const GLfloat* values, unsigned count) {
  if (!holdsArray(location, values, count, 4)) glUniform4fv(location, static_cast<GLsizei>(count), values);
}
void GLProgram::setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrices, unsigned count) {
  if (location < 0) return;
  if (!holdsArray(location, matrices, count, 16)) {
    glUniformMatrix4fv(location, static_cast<GLsizei>(count), GL_FALSE, matrices);
  }
}

void GLProgram::setUniformsForBuiltins() {
  setUniformsForBuiltins(services().matrixStack(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW).top());
}

void GLProgram::setUniformsForBuiltins(const Mat4& modelView) {
  if (!linked_) return;
  Services& shared = services();
  const Mat4& projection = shared.matrixStack(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION).top();
  const auto& at = builtinLocations_;
  setUniformLocationWithMatrix4fv(at[UNIFORM_P_MATRIX], projection.m, 1);
  setUniformLocationWithMatrix4fv(at[UNIFORM_MV_MATRIX], modelView.m, 1);
  // The setters skip -1 by themselves; the checks here and below save the matrix product, the
  // inverse and the sines when no shader reads them.
  if (at[UNIFORM_MVP_MATRIX] >= 0) {
    Mat4 modelViewProjection = projection * modelView;
    setUniformLocationWithMatrix4fv(at[UNIFORM_MVP_MATRIX], modelViewProjection.m, 1);
  }
  if (at[UNIFORM_NORMAL_MATRIX] >= 0) {
    float normal[9];
    normalMatrix(modelView, normal);
    // Goes through holds directly, so an unchanged normal matrix is not sent again.
    if (!holds(at[UNIFORM_NORMAL_MATRIX], normal, sizeof(normal))) {
      glUniformMatrix3fv(at[UNIFORM_NORMAL_MATRIX], 1, GL_FALSE, normal);
    }
  }
  if (at[UNIFORM_TIME] >= 0 || at[UNIFORM_SIN_TIME] >= 0 || at[UNIFORM_COS_TIME] >= 0) {
    float time = shared.totalTime;
    // At 20 seconds CC_Time is (2, 20, 40, 80). The sines and cosines below use the time divided
    // by 8, 4, 2 and 1, so the last component swings fastest.
    setUniformLocationWith4f(at[UNIFORM_TIME], time / 10.0f, time, time * 2.0f, time * 4.0f);
    setUniformLocationWith4f(at[UNIFORM_SIN_TIME], std::sin(time / 8.0f), std::sin(time / 4.0f), std::sin(time / 2.0f),
                             std::sin(time));
    setUniformLocationWith4f(at[UNIFORM_COS_TIME], std::cos(time / 8.0f), std::cos(time / 4.0f), std::cos(time / 2.0f),
                             std::cos(time));
  }
  if (at[UNIFORM_RANDOM01] >= 0) {
    // A generator of its own: the game's rand() sequence must not depend on its shaders.
    static std::minstd_rand generator;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    setUniformLocationWith4f(at[UNIFORM_RANDOM01], unit(generator), unit(generator), unit(generator), unit(generator));
  }
  for (int unit = 0; unit < 4; ++unit) {
    // CC_Texture0 to CC_Texture3 read texture units 0 to 3. The values do not change, so after the
    // first call the records normally spare the upload.
    setUniformLocationWith1i(at[UNIFORM_SAMPLER0 + unit], unit);
  }
}

}  // namespace engine
