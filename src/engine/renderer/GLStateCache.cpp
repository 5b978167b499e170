/*
 * Remembers what was last sent to GL and drops calls that would set the same thing again. The
 * functions share one State record, which starts as unknown so that the first setting of each kind
 * reaches GL. Without a ready context they return before touching the record, so it does not claim
 * a state GL never received. The record is right only while these settings change through here;
 * after direct GL calls or with a new context, invalidateStateCache must run.
 */
#include "engine/renderer/GLStateCache.h"

namespace engine::gl {
namespace {

// Zero could not mark an unknown binding, since binding 0 is a real request.
constexpr GLuint kUnknown = 0xFFFFFFFFu;
constexpr int kMaxTextureUnits = 16;
constexpr int kMaxAttribs = 16;

struct State {
  GLuint program = kUnknown;
  GLuint activeUnit = kUnknown;
  GLuint textures[kMaxTextureUnits];
  GLenum blendSource = kUnknown;
  GLenum blendDestination = kUnknown;
  int blending = -1;  // -1 unknown, 0 off, 1 on
  int depthTest = -1;
  int depthWrite = -1;
  GLenum depthFunc = kUnknown;
  int cullFace = -1;
  GLenum cullFaceSide = kUnknown;
  GLenum frontFace = kUnknown;
  GLuint vertexBuffer = kUnknown;
  GLuint indexBuffer = kUnknown;
  std::uint32_t attribs = 0;
  bool attribsKnown = false;
  Rect viewport{-1.0f, -1.0f, -1.0f, -1.0f};

  // The textures array has no initialiser of its own; invalidate fills it.
  State() { invalidate(); }
  void invalidate() {
    program = kUnknown;
    activeUnit = kUnknown;
    for (GLuint& texture : textures) texture = kUnknown;
    blendSource = blendDestination = kUnknown;
    blending = depthTest = depthWrite = cullFace = -1;
    depthFunc = cullFaceSide = frontFace = kUnknown;
    vertexBuffer = indexBuffer = kUnknown;
    // The old bits in attribs may stay, because enableVertexAttribs ignores them while this is
    // false.
    attribsKnown = false;
    // glViewport does not accept a negative size, so no usable viewport matches this one.
    viewport = Rect(-1.0f, -1.0f, -1.0f, -1.0f);
  }
};

State& state() {
  static State cached;
  return cached;
}

void setCapability(GLenum capability, bool enabled, int& cached) {
  // The unknown value -1 equals neither 0 nor 1, so it leads to a GL call either way.
  if (cached == static_cast<int>(enabled)) return;
  cached = enabled;
  if (enabled) {
    glEnable(capability);
  } else {
    glDisable(capability);
  }
}

}  // namespace

void invalidateStateCache() { state().invalidate(); }

void useProgram(GLuint program) {
  if (!isGLContextReady() || state().program == program) return;
  state().program = program;
  glUseProgram(program);
}

void deleteProgram(GLuint program) {
  if (!isGLContextReady()) return;
  // GL may give a deleted name to a new program. If 7 stayed recorded, useProgram(7) for the new
  // one would be skipped.
  if (state().program == program) state().program = kUnknown;
  glDeleteProgram(program);
}

void bindTexture2D(GLuint texture) { bindTexture2DN(0, texture); }

void bindTexture2DN(GLuint unit, GLuint texture) {
  if (!isGLContextReady() || unit >= kMaxTextureUnits) return;
  State& s = state();
  // Returns without switching the active unit: if unit 1 is active and unit 0 already holds the
  // texture, unit 1 stays active. Code that goes on to change the bound texture cannot assume its
  // unit is the active one.
  if (s.textures[unit] == texture) return;
  s.textures[unit] = texture;
  if (s.activeUnit != unit) {
    s.activeUnit = unit;
    glActiveTexture(GL_TEXTURE0 + unit);
  }
  glBindTexture(GL_TEXTURE_2D, texture);
}

void deleteTexture(GLuint texture) {
  if (!isGLContextReady()) return;
  // One texture can be bound on several units, and its name may be reused, so every record of it
  // is cleared.
  for (GLuint& bound : state().textures) {
    if (bound == texture) bound = kUnknown;
  }
  glDeleteTextures(1, &texture);
}

void blendFunc(GLenum source, GLenum destination) {
  if (!isGLContextReady()) return;
  State& s = state();
  // Source times one plus destination times zero just replaces the pixel, so blending is switched
  // off instead. The recorded factors stay, as GL still holds them: returning to the previous pair
  // costs only a glEnable.
  bool enable = !(source == GL_ONE && destination == GL_ZERO);
  setCapability(GL_BLEND, enable, s.blending);
  if (enable && (s.blendSource != source || s.blendDestination != destination)) {
    s.blendSource = source;
    s.blendDestination = destination;
    glBlendFunc(source, destination);
  }
}

void setDepthTest(bool enabled) {
  if (!isGLContextReady()) return;
  setCapability(GL_DEPTH_TEST, enabled, state().depthTest);
}

void setDepthWrite(bool enabled) {
  if (!isGLContextReady()) return;
  State& s = state();
  if (s.depthWrite == static_cast<int>(enabled)) return;
  s.depthWrite = enabled;
  glDepthMask(enabled ? GL_TRUE : GL_FALSE);
}

void setDepthFunc(GLenum function) {
  if (!isGLContextReady() || state().depthFunc == function) return;
  state().depthFunc = function;
  glDepthFunc(function);
}

void setCullFace(bool enabled) {
  if (!isGLContextReady()) return;
  setCapability(GL_CULL_FACE, enabled, state().cullFace);
}

void setCullFaceSide(GLenum side) {
  if (!isGLContextReady() || state().cullFaceSide == side) return;
  state().cullFaceSide = side;
  glCullFace(side);
}

void setFrontFace(GLenum winding) {
  if (!isGLContextReady() || state().frontFace == winding) return;
  state().frontFace = winding;
  glFrontFace(winding);
}

void bindVertexBuffer(GLuint buffer) {
  if (!isGLContextReady() || state().vertexBuffer == buffer) return;
  state().vertexBuffer = buffer;
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
}

void bindIndexBuffer(GLuint buffer) {
  if (!isGLContextReady() || state().indexBuffer == buffer) return;
  state().indexBuffer = buffer;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
}

void deleteBuffer(GLuint buffer) {
  if (!isGLContextReady() || buffer == 0) return;
  State& s = state();
  // The same buffer can be recorded for both targets, so both are checked before its name is
  // released for reuse.
  if (s.vertexBuffer == buffer) s.vertexBuffer = kUnknown;
  if (s.indexBuffer == buffer) s.indexBuffer = kUnknown;
  glDeleteBuffers(1, &buffer);
}

void setViewport(const Rect& viewport) {
  if (!isGLContextReady()) return;
  State& s = state();
  if (s.viewport == viewport) return;
  s.viewport = viewport;
  // Fractions are cut off, so a width of 480.9 becomes 480.
  glViewport(static_cast<GLint>(viewport.origin.x), static_cast<GLint>(viewport.origin.y),
             static_cast<GLsizei>(viewport.size.width), static_cast<GLsizei>(viewport.size.height));
}

void clearDepth() {
  if (!isGLContextReady()) return;
  // glClear leaves the depth buffer alone while depth writes are off, so they are turned on for
  // the clear. They go off again only if they were known to be off; from unknown, they stay on.
  int previous = state().depthWrite;
  setDepthWrite(true);
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  if (previous == 0) setDepthWrite(false);
}

void enableVertexAttribs(std::uint32_t flags) {
  if (!isGLContextReady()) return;
  State& s = state();
  for (int i = 0; i < kMaxAttribs; ++i) {
    std::uint32_t bit = 1u << i;
    bool wanted = (flags & bit) != 0;
    bool current = (s.attribs & bit) != 0;
    // The flags are the whole wanted set, not an addition. Going from bits 0 and 1 to bits 0 and 2
    // skips attribute 0, disables 1 and enables 2. While the record is unknown, all kMaxAttribs
    // are set explicitly.
    if (s.attribsKnown && wanted == current) continue;
    if (wanted) {
      glEnableVertexAttribArray(static_cast<GLuint>(i));
    } else {
      glDisableVertexAttribArray(static_cast<GLuint>(i));
    }
  }
  s.attribs = flags;
  s.attribsKnown = true;
}

}  // namespace engine::gl
