// The fixed-function state a draw runs with (depth, culling, blending), and the base of
// materials, techniques and passes, which each may set part of it.
#pragma once

#include <cstdint>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/math/BlendFunc.h"

namespace engine {

class RenderState : public Ref {
 public:
  enum class CullFaceSide { BACK, FRONT, FRONT_AND_BACK };
  enum class FrontFace { CLOCK_WISE, COUNTER_CLOCK_WISE };
  enum class DepthFunction { NEVER, LESS, EQUAL, LEQUAL, GREATER, NOTEQUAL, GEQUAL, ALWAYS };

  // A set of state values. A block sets only the properties given to it; a draw takes each
  // property from the most specific block that sets it (pass, then technique, then
  // material) and the rest from the default block.
  class StateBlock : public Ref {
   public:
    // Which properties a block sets.
    enum Bits : std::uint32_t {
      RS_BLEND = 1u << 0,
      RS_BLEND_FUNC = 1u << 1,
      RS_CULL_FACE = 1u << 2,
      RS_CULL_FACE_SIDE = 1u << 3,
      RS_FRONT_FACE = 1u << 4,
      RS_DEPTH_TEST = 1u << 5,
      RS_DEPTH_WRITE = 1u << 6,
      RS_DEPTH_FUNC = 1u << 7,
    };

    // The values themselves, copyable.
    struct Values {
      std::uint32_t bits = 0;
      bool blend = false;
      BlendFunc blendFunc = BlendFunc::DISABLE;
      bool cullFace = true;
      CullFaceSide cullFaceSide = CullFaceSide::BACK;
      FrontFace frontFace = FrontFace::COUNTER_CLOCK_WISE;
      bool depthTest = true;
      bool depthWrite = true;
      DepthFunction depthFunction = DepthFunction::LESS;

      // The properties `other` sets, copied onto these.
      void mergeFrom(const Values& other);
      // Applies every property (through the GL state cache), set or not.
      void apply() const;
    };

    static StateBlock* create();
    // The values of everything no block sets, for every mesh drawn from now on. Its start
    // values: depth test and depth writes on with LESS, back faces (of counter-clockwise
    // fronts) culled, no blending. Code may change it between draws (a custom command
    // that turns culling off for a group of draws, say); resetDefaultState restores it.
    static StateBlock* getDefaultState();
    static void resetDefaultState();

    void setBlend(bool enabled);
    // Also switches blending on, unless the function is BlendFunc::DISABLE.
    void setBlendFunc(const BlendFunc& blend);
    void setCullFace(bool enabled);
    void setCullFaceSide(CullFaceSide side);
    void setFrontFace(FrontFace winding);
    void setDepthTest(bool enabled);
    void setDepthWrite(bool enabled);
    void setDepthFunction(DepthFunction function);

    bool isBlend() const { return values_.blend; }
    const BlendFunc& getBlendFunc() const { return values_.blendFunc; }
    bool isCullFace() const { return values_.cullFace; }
    CullFaceSide getCullFaceSide() const { return values_.cullFaceSide; }
    FrontFace getFrontFace() const { return values_.frontFace; }
    bool isDepthTest() const { return values_.depthTest; }
    bool isDepthWrite() const { return values_.depthWrite; }
    DepthFunction getDepthFunction() const { return values_.depthFunction; }

    std::uint32_t getSetBits() const { return values_.bits; }
    const Values& getValues() const { return values_; }
    // Forgets every value set, so the block sets nothing.
    void clear() { values_.bits = 0; }
    StateBlock* clone() const;

   private:
    StateBlock() = default;

    Values values_;
  };

  // This level's block (made on first use).
  StateBlock* getStateBlock() const;
  void setStateBlock(StateBlock* block) { stateBlock_.reset(block); }
  // The level above (a pass's technique, a technique's material), or null.
  RenderState* getParent() const { return parent_; }
  void setParent(RenderState* parent) { parent_ = parent; }

  // The state a draw at this level runs with: the default block overlaid by the blocks of
  // the levels from the top down to this one. Allocates nothing.
  void resolveState(StateBlock::Values& out) const;

 protected:
  RenderState() = default;
  ~RenderState() override = default;

  // For clones: this level's block copied.
  void copyStateFrom(const RenderState& other);

 private:
  mutable RefPtr<StateBlock> stateBlock_;
  RenderState* parent_ = nullptr;  // not retained: the parent holds this level
};

}  // namespace engine
