/*
 * Changes one particle at a time according to settings read from script nodes. create picks the
 * affector from its type name, setAttribute fills in its settings, and affect then applies them to
 * the particle it is given. affect is const and takes its random numbers from the caller's
 * generator, so an affector holds no state per particle.
 */
#include "engine/3d/PUAffector.h"

#include <algorithm>

namespace engine {
namespace {

class LinearForceAffector final : public PUAffector {
 public:
  bool setAttribute(const PUScriptNode& node) override {
    if (node.name == "force_vector") {
      force_ = puVec3(node, force_);
    } else if (node.name == "force_application") {
      average_ = node.value(0, "add") == "average";
    } else {
      return false;
    }
    return true;
  }
  void affect(PUParticle3D& particle, float dt, float scale, float, PURandom&) const override {
    Vec3 force = force_ * scale;
    // Averaging leaves dt out: each call halves the gap to the force. A velocity of 10 with a
    // force of 2 goes to 6, then 4, then 3.
    if (average_) {
      particle.velocity = (particle.velocity + force) * 0.5f;
    } else {
      particle.velocity += force * dt;
    }
  }

 private:
  Vec3 force_;
  bool average_ = false;
};

class ColourAffector final : public PUAffector {
 public:
  bool setAttribute(const PUScriptNode& node) override {
    if (node.name == "time_colour") {
      Color4F colour = puColour(node, 1, Color4F(1.0f, 1.0f, 1.0f, 1.0f));
      keys_.emplace_back(puFloat(node, 0, 0.0f), colour);
      // colourAt needs ascending times. The stable sort keeps keys of equal time in script order,
      // so two keys at 0.5 make a sudden change from the first colour to the second.
      std::stable_sort(keys_.begin(), keys_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    } else if (node.name == "colour_operation") {
      multiply_ = node.value(0, "set") == "multiply";
    } else {
      return false;
    }
    return true;
  }
  void affect(PUParticle3D& particle, float, float, float, PURandom&) const override {
    // colourAt reads front() and back(), so it must not run without keys; the particle then keeps
    // its colour.
    if (keys_.empty()) return;
    Color4F colour = colourAt(particle.lifeFraction());
    if (multiply_) {
      // The birth colour is the base, since multiplying the current colour would compound the tint
      // at every step.
      const Color4F& base = particle.originalColor;
      colour = {base.r * colour.r, base.g * colour.g, base.b * colour.b, base.a * colour.a};
    }
    particle.color = colour;
  }

 private:
  Color4F colourAt(float t) const {
    if (t <= keys_.front().first) return keys_.front().second;
    for (std::size_t i = 1; i < keys_.size(); ++i) {
      if (t <= keys_[i].first) {
        const auto& [t0, c0] = keys_[i - 1];
        const auto& [t1, c1] = keys_[i];
        // With keys at 0.2 and 0.6, a t of 0.3 gives f = 0.25. Times outside the keys hold the
        // nearest end colour.
        float f = t1 > t0 ? (t - t0) / (t1 - t0) : 1.0f;
        return {c0.r + (c1.r - c0.r) * f, c0.g + (c1.g - c0.g) * f, c0.b + (c1.b - c0.b) * f, c0.a + (c1.a - c0.a) * f};
      }
    }
    return keys_.back().second;
  }

  std::vector<std::pair<float, Color4F>> keys_;
  bool multiply_ = false;
};

class ScaleAffector final : public PUAffector {
 public:
  bool setAttribute(const PUScriptNode& node) override {
    // The flag stores whether the value was understood, so a form that read refuses also switches
    // the property off.
    if (node.name == "xyz_scale") return xyzSet_ = scale_.read(node);
    if (node.name == "x_scale") return xSet_ = x_.read(node);
    if (node.name == "y_scale") return ySet_ = y_.read(node);
    return false;
  }
  void affect(PUParticle3D& particle, float dt, float scale, float time, PURandom& random) const override {
    // Drawn once for both axes, so a random xyz_scale grows width and height by the same amount.
    float both = xyzSet_ ? scale_.get(random, time) : 0.0f;
    float grow = scale * dt;
    // An axis's own rate replaces the common one instead of adding to it. With xyz_scale 10,
    // x_scale 4, scale 2 and dt 0.1, width grows by 0.8 and height by 2.
    float dx = (xSet_ ? x_.get(random, time) : both) * grow;
    float dy = (ySet_ ? y_.get(random, time) : both) * grow;
    particle.width = std::max(0.0f, particle.width + dx);
    particle.height = std::max(0.0f, particle.height + dy);
  }

 private:
  PUDynamicValue scale_;
  PUDynamicValue x_;
  PUDynamicValue y_;
  bool xyzSet_ = false;
  bool xSet_ = false;
  bool ySet_ = false;
};

}  // namespace

std::unique_ptr<PUAffector> PUAffector::create(const std::string& type) {
  if (type == "LinearForce") return std::make_unique<LinearForceAffector>();
  if (type == "Colour") return std::make_unique<ColourAffector>();
  if (type == "Scale") return std::make_unique<ScaleAffector>();
  return nullptr;
}

}  // namespace engine
