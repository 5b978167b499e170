/*
 * Decides how many particles are due in a step and builds each one in world space. emissionCount
 * carries the fraction of a particle between calls in remainder_, while emit changes nothing in
 * the emitter. The shape classes supply only a starting offset and, for the sphere, a direction;
 * they pass properties they do not know to the base setAttribute. Placement, cone, life, colour
 * and size are worked out once, in emit.
 */
#include "engine/3d/PUEmitter.h"

#include <algorithm>
#include <cmath>

#include "engine/math/MathUtil.h"
#include "engine/math/Quaternion.h"

namespace engine {
namespace {

// box_em_width, box_em_height, box_em_depth: a point anywhere in the box.
class BoxEmitter final : public PUEmitter {
 public:
  bool setAttribute(const PUScriptNode& node) override {
    if (node.name == "box_em_width") {
      size_.x = puFloat(node, 0, size_.x);
    } else if (node.name == "box_em_height") {
      size_.y = puFloat(node, 0, size_.y);
    } else if (node.name == "box_em_depth") {
      size_.z = puFloat(node, 0, size_.z);
    } else {
      return PUEmitter::setAttribute(node);
    }
    return true;
  }

 protected:
  Vec3 shapeOffset(PURandom& random) const override {
    // Subtracting a half centres the box on the emitter's position: a width of 100 spans -50 to
    // 50.
    return {(puRandomUnit(random) - 0.5f) * size_.x, (puRandomUnit(random) - 0.5f) * size_.y,
            (puRandomUnit(random) - 0.5f) * size_.z};
  }

 private:
  Vec3 size_{100.0f, 100.0f, 100.0f};
};

// sphere_surface_em_radius: a point on the sphere; auto_direction sends particles outwards.
class SphereSurfaceEmitter final : public PUEmitter {
 public:
  bool setAttribute(const PUScriptNode& node) override {
    if (node.name == "sphere_surface_em_radius") {
      radius_ = puFloat(node, 0, radius_);
    } else if (node.name == "auto_direction") {
      autoDirection_ = puBool(node, autoDirection_);
    } else {
      return PUEmitter::setAttribute(node);
    }
    return true;
  }

 protected:
  Vec3 shapeOffset(PURandom& random) const override {
    // Uniform on the sphere: z uniform in [−1, 1], the angle around z uniform.
    float z = puRandomUnit(random) * 2.0f - 1.0f;
    float turn = puRandomUnit(random) * 2.0f * kPi;
    // The radius of the circle at height z on a unit sphere: z = 0.6 gives 0.8. The clamp keeps
    // rounding from passing a negative number to sqrt, which would yield NaN.
    float ring = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return Vec3(ring * std::cos(turn), ring * std::sin(turn), z) * radius_;
  }
  Vec3 baseDirection(const Vec3& offset) const override {
    // With a radius of 0 the offset has no direction to normalise, so the set direction is used.
    return autoDirection_ && !offset.isZero() ? offset.getNormalized() : direction_;
  }

 private:
  float radius_ = 10.0f;
  bool autoDirection_ = false;
};

class PointEmitter final : public PUEmitter {};

// A direction within `angle` degrees of `axis`, spread evenly around it.
Vec3 withinCone(const Vec3& axis, float angleDegrees, PURandom& random) {
  Vec3 unit = axis.getNormalized();
  // A zero axis gives a zero direction, and so a particle without velocity. A cone of no width
  // returns the axis without drawing random numbers.
  if (unit.isZero() || angleDegrees <= 0.0f) return unit;
  // Crossing with a nearly parallel vector would give almost nothing to normalise, so an axis
  // close to vertical is crossed with X. The default direction (0, 1, 0) takes that branch.
  Vec3 side = unit.cross(std::fabs(unit.y) < 0.9f ? Vec3::UNIT_Y : Vec3::UNIT_X).getNormalized();
  // The tilt is uniform in angle, not in area, so directions crowd towards the axis: with 20
  // degrees, half of them lie within 10.
  float tilt = degreesToRadians(angleDegrees) * puRandomUnit(random);
  float around = 2.0f * kPi * puRandomUnit(random);
  Vec3 tilted = Quaternion(side, tilt) * unit;
  // Turning about the axis itself keeps the tilt and only chooses the side it leans to.
  return Quaternion(unit, around) * tilted;
}

}  // namespace

std::unique_ptr<PUEmitter> PUEmitter::create(const std::string& type) {
  if (type == "Point") return std::make_unique<PointEmitter>();
  if (type == "Box") return std::make_unique<BoxEmitter>();
  if (type == "SphereSurface") return std::make_unique<SphereSurfaceEmitter>();
  return nullptr;
}

bool PUEmitter::setAttribute(const PUScriptNode& node) {
  const std::string& name = node.name;
  if (name == "emission_rate") return emissionRate_.read(node);
  if (name == "time_to_live") return timeToLive_.read(node);
  if (name == "velocity") return velocity_.read(node);
  if (name == "angle") return angle_.read(node);
  if (name == "duration") return duration_.read(node);
  if (name == "particle_width") return widthSet_ = width_.read(node);
  if (name == "particle_height") return heightSet_ = height_.read(node);
  if (name == "all_particle_dimensions") {
    // Both reads see the same node and so succeed or fail together, which is why one flag can
    // answer for the two.
    widthSet_ = width_.read(node);
    heightSet_ = height_.read(node);
    return widthSet_;
  }
  if (name == "direction") {
    direction_ = puVec3(node, direction_);
  } else if (name == "position") {
    position_ = puVec3(node, position_);
  } else if (name == "colour") {
    colour_ = puColour(node, 0, colour_);
  } else if (name == "start_colour_range") {
    colourRangeStart_ = puColour(node, 0, colourRangeStart_);
    // Either end switches the range on, and emit then ignores the plain colour. An end that is not
    // given stays white.
    colourRange_ = true;
  } else if (name == "end_colour_range") {
    colourRangeEnd_ = puColour(node, 0, colourRangeEnd_);
    colourRange_ = true;
  } else if (name == "enabled") {
    enabled_ = puBool(node, enabled_);
  } else {
    return false;
  }
  return true;
}

int PUEmitter::emissionCount(float dt, float time, PURandom& random) {
  if (!enabled_) return 0;
  float duration = duration_.get(random, time);
  // Leaving here keeps remainder_, so the fraction survives until reset or the next emitting call.
  if (duration > 0.0f && time > duration) return 0;
  // Held to a range an int takes, whatever rate a script asks for.
  remainder_ = std::min(remainder_ + std::max(0.0f, emissionRate_.get(random, time)) * dt, 1.0e6f);
  // At a rate of 10 and a dt of 0.25, the first call has 2.5 due, returns 2 and keeps 0.5; the
  // next has 3 and returns 3.
  auto count = static_cast<int>(remainder_);
  remainder_ -= static_cast<float>(count);
  return count;
}

PUParticle3D PUEmitter::emit(const PUEmitContext& context) const {
  PURandom& random = context.random;
  PUParticle3D particle;
  Vec3 offset = shapeOffset(random);
  particle.position = context.world.transformPoint(position_ + offset);
  // The cone is applied in the system's own space, before the world transform turns the result.
  Vec3 direction = withinCone(baseDirection(offset), angle_.get(random, context.time), random);
  // Turned (and scaled) with the system, so the speed grows with its scale.
  particle.velocity = context.world.transformVector(direction * velocity_.get(random, context.time));
  // Both start equal so that lifeFraction begins at 0; a life of zero counts as already ended,
  // with a fraction of 1.
  particle.totalTimeToLive = particle.timeToLive = std::max(0.0f, timeToLive_.get(random, context.time));
  Color4F colour = colour_;
  if (colourRange_) {
    // One t serves all four channels, so the colour lies on the line between the ends: red to blue
    // at 0.25 gives 0.75 red and 0.25 blue.
    float t = puRandomUnit(random);
    colour = {colourRangeStart_.r + (colourRangeEnd_.r - colourRangeStart_.r) * t,
              colourRangeStart_.g + (colourRangeEnd_.g - colourRangeStart_.g) * t,
              colourRangeStart_.b + (colourRangeEnd_.b - colourRangeStart_.b) * t,
              colourRangeStart_.a + (colourRangeEnd_.a - colourRangeStart_.a) * t};
  }
  particle.color = particle.originalColor = colour;
  // The flag is needed because an unset width_ would read as 0 instead of the technique's size.
  float width = widthSet_ ? width_.get(random, context.time) : context.defaultWidth;
  float height = heightSet_ ? height_.get(random, context.time) : context.defaultHeight;
  // Sizes are plain numbers that the world matrix does not touch, so the scale is applied by hand.
  particle.width = width * context.scale;
  particle.height = height * context.scale;
  return particle;
}

}  // namespace engine
