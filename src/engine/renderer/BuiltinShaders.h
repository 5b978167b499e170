// Sources of the engine's built-in shaders. Game shaders pair their own fragment
// shaders with these vertex shaders, so the attribute and varying names are fixed:
// a_position, a_texCoord, a_color in; v_fragmentColor, v_texCoord out.
#pragma once

namespace engine {

// Positions through CC_MVPMatrix.
extern const char* const ccPositionTextureColor_vert;
// Positions already in world space (sprite batches, render-texture sprites): CC_PMatrix only.
extern const char* const ccPositionTextureColor_noMVP_vert;
// The vertex shader game fragment shaders are written against for textured sprites:
// world-space positions through CC_PMatrix, the same outputs as above.
extern const char* const ccPositionTextureA8Color_vert;
// v_fragmentColor × the texture on unit 0.
extern const char* const ccPositionTextureColor_frag;
// Position and texture coordinate; the texture on unit 0 times the uniform u_color.
extern const char* const ccPositionTexture_uColor_vert;
extern const char* const ccPositionTexture_uColor_frag;
// Position only, in the uniform u_color, with the point size u_pointSize.
extern const char* const ccPosition_uColor_vert;
extern const char* const ccPosition_uColor_frag;
// Meshes, unlit: positions through CC_MVPMatrix, the uniform u_color times (with texture
// coordinates) the texture on unit 0.
extern const char* const cc3D_Position_vert;
extern const char* const cc3D_Color_frag;
extern const char* const cc3D_PositionTex_vert;
extern const char* const cc3D_ColorTex_frag;

}  // namespace engine
