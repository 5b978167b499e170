// What nodes queue while they are visited; the renderer runs the queue afterwards.
#pragma once

#include <cstdint>

namespace engine {

// Commands are owned by the nodes that queue them and must live until the queue has
// been rendered (the end of the camera's pass).
class RenderCommand {
 public:
  enum class Type { QUAD, CUSTOM, GROUP, MESH };

  Type getType() const { return type_; }
  float getGlobalOrder() const { return globalOrder_; }
  // 3D commands draw with depth test (and depth writes when opaque).
  bool is3D() const { return is3D_; }
  void set3D(bool is3D) { is3D_ = is3D; }
  bool isTransparent() const { return transparent_; }
  void setTransparent(bool transparent) { transparent_ = transparent; }
  // Distance from the camera; transparent 3D commands are drawn farthest first.
  float getDepth() const { return depth_; }
  void setDepth(float depth) { depth_ = depth; }

  // Set by the renderer when queued: ties of global order keep this order.
  std::uint64_t getQueueSequence() const { return queueSequence_; }
  void setQueueSequence(std::uint64_t sequence) { queueSequence_ = sequence; }

 protected:
  explicit RenderCommand(Type type) : type_(type) {}
  ~RenderCommand() = default;

  void initBase(float globalOrder) { globalOrder_ = globalOrder; }

 private:
  Type type_;
  float globalOrder_ = 0.0f;
  bool is3D_ = false;
  bool transparent_ = false;
  float depth_ = 0.0f;
  std::uint64_t queueSequence_ = 0;
};

}  // namespace engine
