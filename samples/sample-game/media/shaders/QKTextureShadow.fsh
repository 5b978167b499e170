// Lit models: ambient light, up to 7 point, directional and spot lights with specular
// highlights, the sun's shadow, incandescence and linear fog.
#pragma include QKShadows.glsl
#pragma include QKMaterialSurface.glsl

uniform vec3 lightAmbientColor;
uniform int fogEnabled;
uniform float fogStartDistance;
uniform float fogEndDistance;
uniform vec4 fogColor;
uniform float incandescence;
uniform float specularIntensity;
uniform float specularHardness;

uniform int lightCount;
uniform float lightType[7];
uniform vec3 lightPosition[7];
uniform vec3 lightColor[7];
uniform float lightIntensity[7];
uniform vec3 lightDirection[7];
uniform float lightCutOffAngle[7];
uniform float lightInvertedRange[7];

varying vec3 v_worldPosition;
varying vec3 v_normal;
varying vec2 v_texCoord;
varying vec4 v_shadowCoord;

void main() {
  vec4 surface = surfaceColor(v_texCoord);
  vec3 normal = normalize(v_normal);
  vec3 toEye = normalize(eyePosition - v_worldPosition);
  float shadow = shadowFactor(v_shadowCoord, v_worldPosition);
  vec3 diffuse = vec3(0.0);
  vec3 specular = vec3(0.0);
  for (int i = 0; i < 7; ++i) {
    if (i >= lightCount) break;
    vec3 toLight;
    float attenuation = 1.0;
    if (lightType[i] > 0.5 && lightType[i] < 1.5) {
      // Directional (the sun): its shadow applies.
      toLight = -normalize(lightDirection[i]);
      attenuation = shadow;
    } else {
      vec3 offset = lightPosition[i] - v_worldPosition;
      toLight = normalize(offset);
      attenuation = clamp(1.0 - length(offset) * lightInvertedRange[i], 0.0, 1.0);
      if (lightType[i] > 1.5) {
        float cosine = dot(-toLight, normalize(lightDirection[i]));
        float cutOff = cos(radians(lightCutOffAngle[i]));
        attenuation *= smoothstep(cutOff, mix(cutOff, 1.0, 0.1), cosine);
      }
    }
    float lambert = max(dot(normal, toLight), 0.0);
    vec3 light = lightColor[i] * lightIntensity[i] * attenuation;
    diffuse += light * lambert;
    if (lambert > 0.0 && specularIntensity > 0.0) {
      vec3 halfway = normalize(toLight + toEye);
      specular += light * specularIntensity * pow(max(dot(normal, halfway), 0.0), max(specularHardness, 1.0));
    }
  }
  vec3 color = surface.rgb * (lightAmbientColor + diffuse + vec3(incandescence)) + specular;
  if (fogEnabled != 0) {
    float range = max(fogEndDistance - fogStartDistance, 0.0001);
    float fog = clamp((distance(v_worldPosition, eyePosition) - fogStartDistance) / range, 0.0, 1.0);
    color = mix(color, fogColor.rgb, fog);
  }
  gl_FragColor = vec4(color, surface.a);
}
