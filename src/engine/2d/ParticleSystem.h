// Point emitters of short-lived particles, simulated in gravity mode.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/2d/Node.h"
#include "engine/math/BlendFunc.h"

namespace engine {

class Texture2D;

// Each emitted particle starts at the emitter (plus a random offset within the position
// variance) with a direction (angle) and a speed, then moves under gravity and its
// radial and tangential accelerations while its size, spin and colour go from their
// start to their end values over its life. Every "variance" spreads its value by a
// uniform random amount in [−variance, variance].
//
// The system schedules its own update when created; an owner that drives it takes it
// off the scheduler (unscheduleUpdate) and calls update itself.
class ParticleSystem : public Node {
 public:
  // The only mode the game uses.
  enum class Mode { GRAVITY };
  // Where living particles are drawn when the emitter moves: FREE particles stay where
  // they are in the world, RELATIVE ones move with the emitter's parent, GROUPED ones
  // with the emitter itself.
  enum class PositionType { FREE = 0, RELATIVE = 1, GROUPED = 2 };

  // A duration for "emits until stopped".
  static constexpr float DURATION_INFINITY = -1.0f;
  // An end size for "keeps its start size".
  static constexpr float START_SIZE_EQUAL_TO_END_SIZE = -1.0f;

  // Room for that many living particles; the system is active and emits forever.
  virtual bool initWithTotalParticles(int numberOfParticles);
  // Kills the living particles when the room changes.
  virtual void setTotalParticles(int numberOfParticles);
  int getTotalParticles() const { return static_cast<int>(particles_.size()); }
  // Living particles.
  int getParticleCount() const { return static_cast<int>(particleCount_); }

  void setEmitterMode(Mode mode) { mode_ = mode; }
  Mode getEmitterMode() const { return mode_; }
  // Seconds of emission, DURATION_INFINITY for ever.
  void setDuration(float duration) { duration_ = duration; }
  float getDuration() const { return duration_; }
  // Particles per second; 0 lets the living particles finish.
  void setEmissionRate(float rate) { emissionRate_ = rate; }
  float getEmissionRate() const { return emissionRate_; }
  void setPositionType(PositionType type) { positionType_ = type; }
  PositionType getPositionType() const { return positionType_; }
  // Where particles start, relative to the emitter's origin.
  void setSourcePosition(const Vec2& position) { sourcePosition_ = position; }
  const Vec2& getSourcePosition() const { return sourcePosition_; }
  void setPosVar(const Vec2& variance) { positionVariance_ = variance; }
  const Vec2& getPosVar() const { return positionVariance_; }

  // Seconds.
  void setLife(float life) { life_ = life; }
  float getLife() const { return life_; }
  void setLifeVar(float variance) { lifeVariance_ = variance; }
  float getLifeVar() const { return lifeVariance_; }
  // Degrees, anticlockwise from +x.
  void setAngle(float degrees) { angle_ = degrees; }
  float getAngle() const { return angle_; }
  void setAngleVar(float variance) { angleVariance_ = variance; }
  float getAngleVar() const { return angleVariance_; }
  // Points per second.
  void setSpeed(float speed) { speed_ = speed; }
  float getSpeed() const { return speed_; }
  void setSpeedVar(float variance) { speedVariance_ = variance; }
  float getSpeedVar() const { return speedVariance_; }
  // Points per second squared.
  void setGravity(const Vec2& gravity) { gravity_ = gravity; }
  const Vec2& getGravity() const { return gravity_; }
  // Away from the emitter (positive) or towards it.
  void setRadialAccel(float acceleration) { radialAccel_ = acceleration; }
  float getRadialAccel() const { return radialAccel_; }
  void setRadialAccelVar(float variance) { radialAccelVariance_ = variance; }
  float getRadialAccelVar() const { return radialAccelVariance_; }
  // Anticlockwise about the emitter.
  void setTangentialAccel(float acceleration) { tangentialAccel_ = acceleration; }
  float getTangentialAccel() const { return tangentialAccel_; }
  void setTangentialAccelVar(float variance) { tangentialAccelVariance_ = variance; }
  float getTangentialAccelVar() const { return tangentialAccelVariance_; }

  // Points across.
  void setStartSize(float size) { startSize_ = size; }
  float getStartSize() const { return startSize_; }
  void setStartSizeVar(float variance) { startSizeVariance_ = variance; }
  float getStartSizeVar() const { return startSizeVariance_; }
  void setEndSize(float size) { endSize_ = size; }
  float getEndSize() const { return endSize_; }
  void setEndSizeVar(float variance) { endSizeVariance_ = variance; }
  float getEndSizeVar() const { return endSizeVariance_; }
  // Degrees, clockwise like a node's rotation.
  void setStartSpin(float degrees) { startSpin_ = degrees; }
  float getStartSpin() const { return startSpin_; }
  void setStartSpinVar(float variance) { startSpinVariance_ = variance; }
  float getStartSpinVar() const { return startSpinVariance_; }
  void setEndSpin(float degrees) { endSpin_ = degrees; }
  float getEndSpin() const { return endSpin_; }
  void setEndSpinVar(float variance) { endSpinVariance_ = variance; }
  float getEndSpinVar() const { return endSpinVariance_; }

  // Components from 0 to 1; a particle's colours are held within that range.
  void setStartColor(const Color4F& color) { startColor_ = color; }
  const Color4F& getStartColor() const { return startColor_; }
  void setStartColorVar(const Color4F& variance) { startColorVariance_ = variance; }
  const Color4F& getStartColorVar() const { return startColorVariance_; }
  void setEndColor(const Color4F& color) { endColor_ = color; }
  const Color4F& getEndColor() const { return endColor_; }
  void setEndColorVar(const Color4F& variance) { endColorVariance_ = variance; }
  const Color4F& getEndColorVar() const { return endColorVariance_; }

  // The whole image is each particle's picture.
  virtual void setTexture(Texture2D* texture);
  Texture2D* getTexture() const { return texture_.get(); }
  // Additive: particles brighten what lies under them. Otherwise the blending follows the
  // texture (premultiplied alpha for images from files).
  void setBlendAdditive(bool additive);
  bool isBlendAdditive() const { return blendAdditive_; }
  void setBlendFunc(const BlendFunc& blend) { blend_ = blend; }
  const BlendFunc& getBlendFunc() const { return blend_; }

  // Starts emitting again from the beginning of the duration; the living particles die.
  void resetSystem();
  // Stops emitting; the living particles finish their lives.
  void stopSystem();
  // True while it emits (not stopped, duration not over).
  bool isActive() const { return active_; }

  // Emits what the rate allows in dt, then moves every living particle by dt.
  void update(float dt) override;

 protected:
  struct Particle {
    Vec2 position;       // from the emitter's origin
    Vec2 startPosition;  // the emitter when it was emitted: world (FREE) or parent (RELATIVE) space
    Vec2 direction;      // velocity, points per second
    Color4F color;
    Color4F deltaColor;  // per second
    float size;
    float deltaSize;
    float rotation;
    float deltaRotation;
    float timeToLive;
    float radialAccel;
    float tangentialAccel;
  };

  ParticleSystem() = default;
  ~ParticleSystem() override;

  // Where the particle shows in the emitter's own space, as its position type says;
  // `toNode` is this frame's world-to-node (FREE) or parent-to-node (RELATIVE) transform.
  Vec2 drawnPosition(const Particle& particle, const Mat4& toNode) const;
  // The transform drawnPosition needs for this frame.
  Mat4 drawTransform() const;

  std::vector<Particle> particles_;  // the room; the first particleCount_ live
  std::size_t particleCount_ = 0;
  RefPtr<Texture2D> texture_;
  BlendFunc blend_ = BlendFunc::ALPHA_PREMULTIPLIED;

 private:
  // Where the emitter stands for a particle emitted now, in the space its position type
  // keeps particles in: world (FREE), parent (RELATIVE) or its own (GROUPED).
  Vec2 emitterStartPosition() const;
  void emitParticle(const Vec2& startPosition);
  void updateBlendFunc();

  Mode mode_ = Mode::GRAVITY;
  PositionType positionType_ = PositionType::FREE;
  bool active_ = true;
  float duration_ = DURATION_INFINITY;
  float elapsed_ = 0.0f;
  float emissionRate_ = 0.0f;
  float emitCounter_ = 0.0f;

  Vec2 sourcePosition_;
  Vec2 positionVariance_;
  float life_ = 0.0f;
  float lifeVariance_ = 0.0f;
  float angle_ = 0.0f;
  float angleVariance_ = 0.0f;
  float speed_ = 0.0f;
  float speedVariance_ = 0.0f;
  Vec2 gravity_;
  float radialAccel_ = 0.0f;
  float radialAccelVariance_ = 0.0f;
  float tangentialAccel_ = 0.0f;
  float tangentialAccelVariance_ = 0.0f;
  float startSize_ = 0.0f;
  float startSizeVariance_ = 0.0f;
  float endSize_ = 0.0f;
  float endSizeVariance_ = 0.0f;
  float startSpin_ = 0.0f;
  float startSpinVariance_ = 0.0f;
  float endSpin_ = 0.0f;
  float endSpinVariance_ = 0.0f;
  Color4F startColor_;
  Color4F startColorVariance_;
  Color4F endColor_;
  Color4F endColorVariance_;
  bool blendAdditive_ = false;
};

}  // namespace engine
