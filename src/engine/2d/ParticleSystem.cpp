/*
 * Simulates a fixed pool of particles whose living members fill the front of the array, with
 * particleCount_ marking where the free room begins. Each update ages and moves the living, then
 * turns saved-up time into new particles, then checks the duration. A particle keeps its offset
 * from the emitter and, separately, where the emitter stood at its birth; drawTransform and
 * drawnPosition join the two in the node's own space. Birth places are stored in the space of the
 * current position type, so changing the type while particles live reinterprets them.
 */
#include "engine/2d/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Random.h"
#include "engine/math/MathUtil.h"
#include "engine/renderer/Texture2D.h"

namespace engine {
namespace {

// The result is not limited, so callers clamp it where a negative or too large value would make no
// sense.
float spread(float value, float variance) { return value + variance * randomMinusOneToOne(); }

Color4F spreadColor(const Color4F& color, const Color4F& variance) {
  return {std::clamp(spread(color.r, variance.r), 0.0f, 1.0f), std::clamp(spread(color.g, variance.g), 0.0f, 1.0f),
          std::clamp(spread(color.b, variance.b), 0.0f, 1.0f), std::clamp(spread(color.a, variance.a), 0.0f, 1.0f)};
}

}  // namespace

ParticleSystem::~ParticleSystem() = default;

bool ParticleSystem::initWithTotalParticles(int numberOfParticles) {
  if (numberOfParticles < 0) return false;
  particles_.assign(static_cast<std::size_t>(numberOfParticles), Particle{});
  particleCount_ = 0;
  active_ = true;
  elapsed_ = 0.0f;
  emitCounter_ = 0.0f;
  // Scheduled now, not on entering the scene: an owner that takes the system off the
  // scheduler keeps it off however often it enters.
  scheduleUpdate();
  return true;
}

// An unchanged size returns early and keeps the living particles. Otherwise the emission state
// stays as it was, so an active system goes on filling the new room.
void ParticleSystem::setTotalParticles(int numberOfParticles) {
  if (numberOfParticles < 0 || static_cast<std::size_t>(numberOfParticles) == particles_.size()) return;
  particles_.assign(static_cast<std::size_t>(numberOfParticles), Particle{});
  particleCount_ = 0;
}

void ParticleSystem::setTexture(Texture2D* texture) {
  texture_.reset(texture);
  updateBlendFunc();
}

void ParticleSystem::setBlendAdditive(bool additive) {
  blendAdditive_ = additive;
  updateBlendFunc();
}

// Runs on each texture or additive change and replaces a blend given through setBlendFunc, so a
// custom blend must be set last. Without a texture the premultiplied blend is chosen.
void ParticleSystem::updateBlendFunc() {
  if (blendAdditive_) {
    blend_ = BlendFunc::ADDITIVE;
  } else {
    blend_ = texture_ && !texture_->hasPremultipliedAlpha() ? BlendFunc::ALPHA_NON_PREMULTIPLIED
                                                            : BlendFunc::ALPHA_PREMULTIPLIED;
  }
}

void ParticleSystem::resetSystem() {
  active_ = true;
  elapsed_ = 0.0f;
  emitCounter_ = 0.0f;
  particleCount_ = 0;
}

void ParticleSystem::stopSystem() {
  active_ = false;
  elapsed_ = duration_;
  emitCounter_ = 0.0f;
}

Vec2 ParticleSystem::emitterStartPosition() const {
  switch (positionType_) {
    case PositionType::FREE:
      return convertToWorldSpace(Vec2::ZERO);
    case PositionType::RELATIVE:
      return position_;
    case PositionType::GROUPED:
      break;
  }
  return Vec2::ZERO;
}

// The caller must have checked for room: the slot is taken without a test.
void ParticleSystem::emitParticle(const Vec2& startPosition) {
  Particle& p = particles_[particleCount_++];
  p.timeToLive = std::max(0.0f, spread(life_, lifeVariance_));
  p.position = Vec2(spread(sourcePosition_.x, positionVariance_.x), spread(sourcePosition_.y, positionVariance_.y));

  Color4F start = spreadColor(startColor_, startColorVariance_);
  Color4F end = spreadColor(endColor_, endColorVariance_);
  p.color = start;
  // A particle without life never shows a second frame: its deltas do not matter.
  float perSecond = p.timeToLive > 0.0f ? 1.0f / p.timeToLive : 0.0f;
  // Both ends are clamped before the rate is taken: red from 0.2 to 1.0 over 2 seconds gains 0.4
  // per second.
  p.deltaColor = {(end.r - start.r) * perSecond, (end.g - start.g) * perSecond, (end.b - start.b) * perSecond,
                  (end.a - start.a) * perSecond};

  p.size = std::max(0.0f, spread(startSize_, startSizeVariance_));
  if (endSize_ == START_SIZE_EQUAL_TO_END_SIZE) {
    p.deltaSize = 0.0f;
  } else {
    p.deltaSize = (std::max(0.0f, spread(endSize_, endSizeVariance_)) - p.size) * perSecond;
  }
  float startSpin = spread(startSpin_, startSpinVariance_);
  float endSpin = spread(endSpin_, endSpinVariance_);
  p.rotation = startSpin;
  p.deltaRotation = (endSpin - startSpin) * perSecond;

  p.startPosition = startPosition;

  float angle = degreesToRadians(spread(angle_, angleVariance_));
  p.direction = Vec2(std::cos(angle), std::sin(angle)) * spread(speed_, speedVariance_);
  p.radialAccel = spread(radialAccel_, radialAccelVariance_);
  p.tangentialAccel = spread(tangentialAccel_, tangentialAccelVariance_);
}

void ParticleSystem::update(float dt) {
  // The living age first: a particle born in this update starts its life where it is shown.
  std::size_t i = 0;
  while (i < particleCount_) {
    Particle& p = particles_[i];
    p.timeToLive -= dt;
    if (p.timeToLive <= 0.0f) {
      // The last living particle takes the dead one's place.
      p = particles_[--particleCount_];
      // The index stays put because this slot now holds a particle that has not been aged yet.
      continue;
    }
    Vec2 radial;
    // Exactly at the origin there is no outward direction, so only gravity acts.
    if (p.position.x != 0.0f || p.position.y != 0.0f) radial = p.position.getNormalized();
    Vec2 tangential(-radial.y, radial.x);
    Vec2 acceleration = radial * p.radialAccel + tangential * p.tangentialAccel + gravity_;
    // The velocity changes first and the position uses the new value; swapping the two would alter
    // every path.
    p.direction += acceleration * dt;
    p.position += p.direction * dt;
    p.color = {std::clamp(p.color.r + p.deltaColor.r * dt, 0.0f, 1.0f),
               std::clamp(p.color.g + p.deltaColor.g * dt, 0.0f, 1.0f),
               std::clamp(p.color.b + p.deltaColor.b * dt, 0.0f, 1.0f),
               std::clamp(p.color.a + p.deltaColor.a * dt, 0.0f, 1.0f)};
    p.size = std::max(0.0f, p.size + p.deltaSize * dt);
    p.rotation += p.deltaRotation * dt;
    ++i;
  }

  if (!active_) return;
  if (emissionRate_ > 0.0f) {
    float interval = 1.0f / emissionRate_;
    // A full system does not save up emissions for a burst when room frees.
    if (particleCount_ < particles_.size()) emitCounter_ += dt;
    // The remainder carries over: at 10 per second, a dt of 0.25 emits two and keeps 0.05.
    if (particleCount_ < particles_.size() && emitCounter_ >= interval) {
      // Once per update, not per particle: FREE asks for a walk up to the root.
      const Vec2 startPosition = emitterStartPosition();
      while (particleCount_ < particles_.size() && emitCounter_ >= interval) {
        emitParticle(startPosition);
        emitCounter_ -= interval;
      }
    }
  }
  elapsed_ += dt;
  // Tested after emission, so the update that passes the duration still emits.
  if (duration_ != DURATION_INFINITY && elapsed_ > duration_) stopSystem();
}

Mat4 ParticleSystem::drawTransform() const {
  switch (positionType_) {
    case PositionType::FREE:
      return getWorldToNodeTransform();
    case PositionType::RELATIVE:
      return getParentToNodeTransform();
    case PositionType::GROUPED:
      break;
  }
  return Mat4::IDENTITY;
}

// Only the birth place is transformed; the offset is already in node axes. For an unrotated,
// unscaled RELATIVE emitter with a zero anchor, moved from x 100 to 130, a particle born at 100
// with offset 5 is drawn at −25.
Vec2 ParticleSystem::drawnPosition(const Particle& particle, const Mat4& toNode) const {
  if (positionType_ == PositionType::GROUPED) return particle.position;
  Vec3 start = toNode.transformPoint(Vec3(particle.startPosition.x, particle.startPosition.y, 0.0f));
  return Vec2(start.x, start.y) + particle.position;
}

}  // namespace engine
