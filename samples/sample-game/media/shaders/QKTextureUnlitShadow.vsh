// Unlit models: the texture and colour as they are, darkened only by the sun's shadow.
attribute vec4 a_position;
attribute vec2 a_texCoord;

uniform mat4 worldToLightViewportTexCoord;
uniform vec2 textureScale;
uniform vec2 textureOffset;

varying vec3 v_worldPosition;
varying vec2 v_texCoord;
varying vec4 v_shadowCoord;

void main() {
  vec4 world = CC_MVMatrix * a_position;
  v_worldPosition = world.xyz;
  v_texCoord = a_texCoord * textureScale + textureOffset;
  v_shadowCoord = worldToLightViewportTexCoord * world;
  gl_Position = CC_PMatrix * world;
}
