// A 3 x 3 kernel (1 sharpen, 2 blur), grayscale and pixelation over the frame.
uniform sampler2D texture;
uniform int kernelEffectType;
uniform int grayscaleState;
uniform float kernelOffset;
uniform vec2 pixelateAmount;

varying vec2 v_texCoord;

void main() {
  vec2 coord = v_texCoord;
  if (pixelateAmount.x > 0.0 && pixelateAmount.y > 0.0) coord = (floor(coord * pixelateAmount) + 0.5) / pixelateAmount;
  vec4 color = texture2D(texture, coord);
  if (kernelEffectType != 0) {
    float kernelStep = 1.0 / max(kernelOffset, 1.0);
    vec3 sum = vec3(0.0);
    for (int y = -1; y <= 1; ++y) {
      for (int x = -1; x <= 1; ++x) {
        float weight;
        if (kernelEffectType == 1) {
          weight = (x == 0 && y == 0) ? 9.0 : -1.0;
        } else {
          weight = 1.0 / 9.0;
        }
        sum += weight * texture2D(texture, coord + vec2(float(x), float(y)) * kernelStep).rgb;
      }
    }
    color.rgb = sum;
  }
  if (grayscaleState != 0) color.rgb = vec3(dot(color.rgb, vec3(0.299, 0.587, 0.114)));
  gl_FragColor = color;
}
