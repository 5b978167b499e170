/*
 * Builds the depth, culling and blending state of a draw by overlaying blocks of values, then
 * hands the result to the GL state cache. Setters store a value and mark its bit, and mergeFrom
 * copies only marked properties. That lets resolveState start from the default block and lay the
 * blocks of the levels over it, from the topmost parent down, before Values::apply sends the
 * outcome whole. The default block is one shared object, so a change to it reaches whatever is
 * resolved afterwards.
 */
#include "engine/renderer/RenderState.h"

#include "engine/platform/GL.h"
#include "engine/renderer/GLStateCache.h"

namespace engine {
namespace {

GLenum glCullSide(RenderState::CullFaceSide side) {
  switch (side) {
    case RenderState::CullFaceSide::FRONT:
      return GL_FRONT;
    case RenderState::CullFaceSide::FRONT_AND_BACK:
      return GL_FRONT_AND_BACK;
    case RenderState::CullFaceSide::BACK:
      break;
  }
  return GL_BACK;
}

GLenum glDepthFunction(RenderState::DepthFunction function) {
  // Indexed by the enumerator's value, so the entries must stay in the order of DepthFunction:
  // LESS is 1 and picks GL_LESS.
  constexpr GLenum table[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return table[static_cast<int>(function)];
}

RefPtr<RenderState::StateBlock>& defaultState() {
  static RefPtr<RenderState::StateBlock> block;
  return block;
}

}  // namespace

RenderState::StateBlock* RenderState::StateBlock::create() {
  auto* block = new StateBlock();
  block->autorelease();
  return block;
}

RenderState::StateBlock* RenderState::StateBlock::getDefaultState() {
  RefPtr<StateBlock>& block = defaultState();
  if (!block) {
    block.reset(new StateBlock());
    // The holder keeps its own reference, so the one that came with new is given up here.
    block->release();
  }
  return block.get();
}

// Overwrites the values in place, so pointers already handed out by getDefaultState stay valid.
void RenderState::StateBlock::resetDefaultState() { getDefaultState()->values_ = Values(); }

void RenderState::StateBlock::setBlend(bool enabled) {
  values_.blend = enabled;
  values_.bits |= RS_BLEND;
}

void RenderState::StateBlock::setBlendFunc(const BlendFunc& blend) {
  values_.blendFunc = blend;
  values_.bits |= RS_BLEND_FUNC;
  // This also marks RS_BLEND and overrides an earlier setBlend; to keep a function but switch
  // blending off, call setBlend(false) afterwards.
  setBlend(!(blend == BlendFunc::DISABLE));
}

void RenderState::StateBlock::setCullFace(bool enabled) {
  values_.cullFace = enabled;
  values_.bits |= RS_CULL_FACE;
}

void RenderState::StateBlock::setCullFaceSide(CullFaceSide side) {
  values_.cullFaceSide = side;
  values_.bits |= RS_CULL_FACE_SIDE;
}

void RenderState::StateBlock::setFrontFace(FrontFace winding) {
  values_.frontFace = winding;
  values_.bits |= RS_FRONT_FACE;
}

void RenderState::StateBlock::setDepthTest(bool enabled) {
  values_.depthTest = enabled;
  values_.bits |= RS_DEPTH_TEST;
}

void RenderState::StateBlock::setDepthWrite(bool enabled) {
  values_.depthWrite = enabled;
  values_.bits |= RS_DEPTH_WRITE;
}

void RenderState::StateBlock::setDepthFunction(DepthFunction function) {
  values_.depthFunction = function;
  values_.bits |= RS_DEPTH_FUNC;
}

void RenderState::StateBlock::Values::mergeFrom(const Values& other) {
  // The bits decide, not the values: after clear() a block still holds its old values, but none of
  // them is copied.
  std::uint32_t set = other.bits;
  if (set & RS_BLEND) blend = other.blend;
  if (set & RS_BLEND_FUNC) blendFunc = other.blendFunc;
  if (set & RS_CULL_FACE) cullFace = other.cullFace;
  if (set & RS_CULL_FACE_SIDE) cullFaceSide = other.cullFaceSide;
  if (set & RS_FRONT_FACE) frontFace = other.frontFace;
  if (set & RS_DEPTH_TEST) depthTest = other.depthTest;
  if (set & RS_DEPTH_WRITE) depthWrite = other.depthWrite;
  if (set & RS_DEPTH_FUNC) depthFunction = other.depthFunction;
  bits |= set;
}

RenderState::StateBlock* RenderState::StateBlock::clone() const {
  StateBlock* block = create();
  block->values_ = values_;
  return block;
}

void RenderState::StateBlock::Values::apply() const {
  if (blend) {
    gl::blendFunc(blendFunc.src, blendFunc.dst);
  } else {
    // One and zero write the source colour unchanged, which equals no blending.
    gl::blendFunc(GL_ONE, GL_ZERO);
  }
  gl::setCullFace(cullFace);
  // Side and winding have no effect while culling is off, so they are left as they are.
  if (cullFace) {
    gl::setCullFaceSide(glCullSide(cullFaceSide));
    gl::setFrontFace(frontFace == FrontFace::CLOCK_WISE ? GL_CW : GL_CCW);
  }
  gl::setDepthTest(depthTest);
  if (depthTest) gl::setDepthFunc(glDepthFunction(depthFunction));
  gl::setDepthWrite(depthWrite);
}

RenderState::StateBlock* RenderState::getStateBlock() const {
  // A new block has no bits set, so making one here does not change what resolveState yields.
  if (!stateBlock_) stateBlock_.reset(StateBlock::create());
  return stateBlock_.get();
}

void RenderState::resolveState(StateBlock::Values& out) const {
  out = StateBlock::getDefaultState()->getValues();
  // From the top level down: the most specific level is merged last and wins.
  const RenderState* levels[8];
  int count = 0;
  for (const RenderState* level = this; level != nullptr && count < 8; level = level->parent_) levels[count++] = level;
  // For a pass under a technique under a material, levels holds pass, technique, material; running
  // from 2 to 0 merges the pass last.
  for (int i = count - 1; i >= 0; --i) {
    if (levels[i]->stateBlock_) out.mergeFrom(levels[i]->stateBlock_->getValues());
  }
}

void RenderState::copyStateFrom(const RenderState& other) {
  // The block is cloned so that later changes to one object do not show in the other. Without a
  // block in the source, this level keeps what it has.
  if (other.stateBlock_) stateBlock_.reset(other.stateBlock_->clone());
}

}  // namespace engine
