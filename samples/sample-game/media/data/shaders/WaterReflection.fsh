varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform vec4 u_shadeColor;
void main() { gl_FragColor = texture2D(CC_Texture0, v_texCoord) * u_shadeColor; }
