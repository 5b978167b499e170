#pragma include QKShadows.glsl
#pragma include QKMaterialSurface.glsl

uniform vec3 lightAmbientColor;

varying vec3 v_worldPosition;
varying vec2 v_texCoord;
varying vec4 v_shadowCoord;

void main() {
  vec4 surface = surfaceColor(v_texCoord);
  gl_FragColor = vec4(surface.rgb * shadowFactor(v_shadowCoord, v_worldPosition), surface.a);
}
