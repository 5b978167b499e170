/*
 * Stores what a batch of quads needs for drawing; the quads stay in the caller's array, while
 * blending and transform are copied.
 */
#include "engine/renderer/QuadCommand.h"

namespace engine {

void QuadCommand::init(float globalOrder, Texture2D* texture, GLProgramState* programState, const BlendFunc& blend,
                       const V3F_C4B_T2F_Quad* quads, std::size_t quadCount, const Mat4& modelView) {
  initBase(globalOrder);
  texture_ = texture;
  programState_ = programState;
  blend_ = blend;
  quads_ = quads;
  quadCount_ = quadCount;
  modelView_ = modelView;
}

}  // namespace engine
