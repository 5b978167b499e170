// One direction of a separable Gaussian blur: the centre weight once, every other on both sides.
uniform sampler2D texture;
uniform vec2 pixelSize;
uniform float weights[64];
uniform int passesCount;
uniform vec2 horizontalOffset;
uniform vec2 verticalOffset;
uniform int horizontal;

varying vec2 v_texCoord;

void main() {
  vec2 blurStep = horizontal != 0 ? vec2(pixelSize.x * horizontalOffset.x, 0.0) : vec2(0.0, pixelSize.y * verticalOffset.y);
  vec4 color = texture2D(texture, v_texCoord) * weights[0];
  for (int i = 1; i < 64; ++i) {
    if (i >= passesCount) break;
    color += texture2D(texture, v_texCoord + blurStep * float(i)) * weights[i];
    color += texture2D(texture, v_texCoord - blurStep * float(i)) * weights[i];
  }
  gl_FragColor = color;
}
