// Textured quads in one material, batched with neighbours of the same material.
#pragma once

#include <cstddef>

#include "engine/math/BlendFunc.h"
#include "engine/math/Mat4.h"
#include "engine/renderer/RenderCommand.h"
#include "engine/renderer/Types.h"

namespace engine {

class GLProgramState;
class Texture2D;

// The quads are in the node's space; the renderer moves them to world space with the
// model-view transform when it fills its vertex buffer. Consecutive quad commands with
// the same texture, program state and blending become one draw call.
class QuadCommand final : public RenderCommand {
 public:
  QuadCommand() : RenderCommand(Type::QUAD) {}

  // `quads` must stay valid until the queue is rendered.
  void init(float globalOrder, Texture2D* texture, GLProgramState* programState, const BlendFunc& blend,
            const V3F_C4B_T2F_Quad* quads, std::size_t quadCount, const Mat4& modelView);

  Texture2D* getTexture() const { return texture_; }
  GLProgramState* getGLProgramState() const { return programState_; }
  const BlendFunc& getBlendFunc() const { return blend_; }
  const V3F_C4B_T2F_Quad* getQuads() const { return quads_; }
  std::size_t getQuadCount() const { return quadCount_; }
  const Mat4& getModelView() const { return modelView_; }
  bool sameMaterial(const QuadCommand& other) const {
    return texture_ == other.texture_ && programState_ == other.programState_ && blend_ == other.blend_;
  }

 private:
  Texture2D* texture_ = nullptr;
  GLProgramState* programState_ = nullptr;
  BlendFunc blend_;
  const V3F_C4B_T2F_Quad* quads_ = nullptr;
  std::size_t quadCount_ = 0;
  Mat4 modelView_;
};

}  // namespace engine
