/*
 * Holds the GLSL text of the built-in vertex and fragment shaders; nothing is compiled here. The
 * texts use CC_MVPMatrix, CC_PMatrix and CC_Texture0 without declaring them, because GLProgram
 * puts the version line and those declarations in front of a source before compiling it. A vertex
 * and a fragment text fit together when the vertex text writes each varying that the fragment text
 * reads.
 */
#include "engine/renderer/BuiltinShaders.h"

namespace engine {

const char* const ccPositionTextureColor_vert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
  gl_Position = CC_MVPMatrix * a_position;
  v_fragmentColor = a_color;
  v_texCoord = a_texCoord;
}
)";

// Multiplying by CC_MVPMatrix here would apply the model-view a second time to positions that
// already include it.
const char* const ccPositionTextureColor_noMVP_vert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
  gl_Position = CC_PMatrix * a_position;
  v_fragmentColor = a_color;
  v_texCoord = a_texCoord;
}
)";

// Shares the text above, so an edit there changes both. It must stay below the pointer it copies.
const char* const ccPositionTextureA8Color_vert = ccPositionTextureColor_noMVP_vert;

const char* const ccPositionTextureColor_frag = R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
  gl_FragColor = v_fragmentColor * texture2D(CC_Texture0, v_texCoord);
}
)";

const char* const ccPositionTexture_uColor_vert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
varying vec2 v_texCoord;
void main() {
  gl_Position = CC_MVPMatrix * a_position;
  v_texCoord = a_texCoord;
}
)";

const char* const ccPositionTexture_uColor_frag = R"(
uniform vec4 u_color;
varying vec2 v_texCoord;
void main() {
  gl_FragColor = texture2D(CC_Texture0, v_texCoord) * u_color;
}
)";

// The point size matters only when points are drawn; lines and triangles ignore it.
const char* const ccPosition_uColor_vert = R"(
attribute vec4 a_position;
uniform float u_pointSize;
void main() {
  gl_Position = CC_MVPMatrix * a_position;
  gl_PointSize = u_pointSize;
}
)";

const char* const cc3D_Position_vert = R"(
attribute vec4 a_position;
void main() {
  gl_Position = CC_MVPMatrix * a_position;
}
)";

const char* const cc3D_Color_frag = R"(
uniform vec4 u_color;
void main() {
  gl_FragColor = u_color;
}
)";

const char* const cc3D_PositionTex_vert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
varying vec2 v_texCoord;
void main() {
  gl_Position = CC_MVPMatrix * a_position;
  v_texCoord = a_texCoord;
}
)";

const char* const cc3D_ColorTex_frag = R"(
uniform vec4 u_color;
varying vec2 v_texCoord;
void main() {
  gl_FragColor = texture2D(CC_Texture0, v_texCoord) * u_color;
}
)";

const char* const ccPosition_uColor_frag = R"(
uniform vec4 u_color;
void main() {
  gl_FragColor = u_color;
}
)";

}  // namespace engine
