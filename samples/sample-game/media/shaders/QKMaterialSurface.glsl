// The surface of a model: its texture (scaled and offset) times its diffuse colour.
uniform vec4 diffuseColor;
uniform int hasTexture;

vec4 surfaceColor(vec2 texCoord) {
  vec4 color = diffuseColor;
  if (hasTexture != 0) color *= texture2D(CC_Texture0, texCoord);
  return color;
}
