// The shadow look-up shared by the lit and unlit materials. With QK_PCF_SHADOWS the depth
// texture compares by itself and four filtered look-ups soften the edge; without, one plain
// comparison.
uniform int hasShadowmapTexture;
uniform int receiveShadows;
uniform float shadowFarPlane;
uniform float shadowIntensity;
uniform vec3 eyePosition;
#ifdef QK_PCF_SHADOWS
uniform sampler2DShadow shadowMapTexture;
#else
uniform sampler2D shadowMapTexture;
#endif

const float kShadowBias = 0.0015;
const float kShadowTexel = 1.0 / 2048.0;

// 1.0 fully lit, down to 1 - shadowIntensity in full shadow.
float shadowFactor(vec4 shadowCoord, vec3 worldPosition) {
  if (hasShadowmapTexture == 0 || receiveShadows == 0) return 1.0;
  vec3 coord = shadowCoord.xyz / shadowCoord.w;
  if (coord.x <= 0.0 || coord.x >= 1.0 || coord.y <= 0.0 || coord.y >= 1.0 || coord.z >= 1.0) return 1.0;
  float depth = coord.z - kShadowBias;
#ifdef QK_PCF_SHADOWS
  float lit = 0.0;
  lit += shadow2D(shadowMapTexture, vec3(coord.xy + vec2(-0.5, -0.5) * kShadowTexel, depth)).r;
  lit += shadow2D(shadowMapTexture, vec3(coord.xy + vec2(0.5, -0.5) * kShadowTexel, depth)).r;
  lit += shadow2D(shadowMapTexture, vec3(coord.xy + vec2(-0.5, 0.5) * kShadowTexel, depth)).r;
  lit += shadow2D(shadowMapTexture, vec3(coord.xy + vec2(0.5, 0.5) * kShadowTexel, depth)).r;
  lit *= 0.25;
#else
  float lit = depth <= texture2D(shadowMapTexture, coord.xy).r ? 1.0 : 0.0;
#endif
  // Shadows fade out towards the shadow distance from the eye.
  float fade = shadowFarPlane > 0.0 ? clamp(distance(worldPosition, eyePosition) / shadowFarPlane, 0.0, 1.0) : 1.0;
  float strength = clamp(shadowIntensity, 0.0, 1.0) * (1.0 - fade * fade);
  return 1.0 - strength * (1.0 - lit);
}
