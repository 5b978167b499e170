/*
 * Keeps one program per name behind a single instance, made on demand, whose constructor builds
 * the engine's own programs at once. With no GL context yet, those programs are stored unlinked,
 * and compilePendingPrograms or their first use finishes them later. A lookup creates nothing; it
 * finds what the constructor or addGLProgram stored.
 */
#include "engine/renderer/GLProgramCache.h"

#include "engine/renderer/BuiltinShaders.h"
#include "engine/renderer/GLProgram.h"

namespace engine {
namespace {
GLProgramCache* gGLProgramCache = nullptr;
}  // namespace

GLProgramCache* GLProgramCache::getInstance() {
  if (gGLProgramCache == nullptr) {
    // The pointer is set only after the constructor returns, so nothing the constructor reaches
    // may call getInstance: it would still see null and start another cache.
    gGLProgramCache = new GLProgramCache();
  }
  return gGLProgramCache;
}

void GLProgramCache::destroyInstance() {
  delete gGLProgramCache;
  gGLProgramCache = nullptr;
}

GLProgramCache::GLProgramCache() { loadDefaultGLPrograms(); }

void GLProgramCache::loadDefaultGLPrograms() {
  struct Builtin {
    const char* name;
    const char* vertex;
    const char* fragment;
  };
  const Builtin builtins[] = {
      {GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR, ccPositionTextureColor_vert, ccPositionTextureColor_frag},
      {GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, ccPositionTextureColor_noMVP_vert,
       ccPositionTextureColor_frag},
      {GLProgram::SHADER_NAME_POSITION_COLOR, ccPositionTexture_uColor_vert, ccPositionTexture_uColor_frag},
      {GLProgram::SHADER_NAME_POSITION_U_COLOR, ccPosition_uColor_vert, ccPosition_uColor_frag},
      {GLProgram::SHADER_3D_POSITION, cc3D_Position_vert, cc3D_Color_frag},
      {GLProgram::SHADER_3D_POSITION_TEXTURE, cc3D_PositionTex_vert, cc3D_ColorTex_frag},
  };
  for (const Builtin& builtin : builtins) {
    // A built-in that does not compile is left out and the rest still load; getGLProgram then
    // returns null for its name.
    if (GLProgram* program = GLProgram::createWithByteArrays(builtin.vertex, builtin.fragment)) {
      addGLProgram(program, builtin.name);
    }
  }
}

GLProgram* GLProgramCache::getGLProgram(const std::string& name) const {
  auto found = programs_.find(name);
  return found == programs_.end() ? nullptr : found->second.get();
}

void GLProgramCache::addGLProgram(GLProgram* program, const std::string& name) { programs_[name].reset(program); }

void GLProgramCache::compilePendingPrograms() {
  for (auto& [name, program] : programs_) {
    program->ensureLinked();
  }
}

}  // namespace engine
