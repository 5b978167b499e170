/*
 * Turns the words of script nodes into numbers, vectors, colours, switches and values that vary.
 * The plain readers fall back word by word, so a partly written property keeps the rest of its old
 * value. PUDynamicValue::read chooses one of three forms, and get evaluates it, using the
 * generator only for the random form and the time only for the curve.
 */
#include "engine/3d/PUParticle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine {

float puFloat(const PUScriptNode& node, std::size_t index, float fallback) {
  if (index >= node.values.size()) return fallback;
  const char* text = node.values[index].c_str();
  char* end = nullptr;
  // strtof stops at the first character it cannot use: "3px" reads as 3, while a word with no
  // number leaves end at text and gives the fallback.
  float value = std::strtof(text, &end);
  // "nan" reads as a number that is none: no property takes it (a quota of it is no count).
  return end == text || std::isnan(value) ? fallback : value;
}

Vec3 puVec3(const PUScriptNode& node, const Vec3& fallback) {
  // With a fallback of (0, 0, 5), the words "1 2" give (1, 2, 5).
  return {puFloat(node, 0, fallback.x), puFloat(node, 1, fallback.y), puFloat(node, 2, fallback.z)};
}

Color4F puColour(const PUScriptNode& node, std::size_t first, const Color4F& fallback) {
  return {puFloat(node, first, fallback.r), puFloat(node, first + 1, fallback.g), puFloat(node, first + 2, fallback.b),
          puFloat(node, first + 3, fallback.a)};
}

bool puBool(const PUScriptNode& node, bool fallback) {
  if (node.values.empty()) return fallback;
  const std::string& word = node.values[0];
  if (word == "true" || word == "on") return true;
  if (word == "false" || word == "off") return false;
  return fallback;
}

float puRandomUnit(PURandom& random) {
  // Subtracting min() starts the range at 0. Both ends can occur, so callers must allow for
  // exactly 1.
  return static_cast<float>(random() - PURandom::min()) / static_cast<float>(PURandom::max() - PURandom::min());
}

bool PUDynamicValue::read(const PUScriptNode& node) {
  if (!node.isBlock) {
    if (node.values.empty()) return false;
    kind_ = Kind::FIXED;
    // get returns min_ for a fixed value; a malformed word keeps the earlier one.
    min_ = max_ = puFloat(node, 0, min_);
    return true;
  }
  const std::string form = node.value(0, "");
  if (form == "dyn_random") {
    kind_ = Kind::RANDOM;
    for (const PUScriptNode& child : node.children) {
      if (child.name == "min") min_ = puFloat(child, 0, min_);
      if (child.name == "max") max_ = puFloat(child, 0, max_);
    }
    return true;
  }
  // The spline form is stored like the linear one, and get joins its points with straight lines.
  if (form == "dyn_curved_linear" || form == "dyn_curved_spline") {
    kind_ = Kind::CURVED;
    points_.clear();
    for (const PUScriptNode& child : node.children) {
      if (child.name == "control_point") points_.emplace_back(puFloat(child, 0, 0.0f), puFloat(child, 1, 0.0f));
    }
    // get looks for the first point at or after the time, which needs ascending x.
    std::sort(points_.begin(), points_.end());
    // A curve without points becomes fixed, because get calls front() and back() on a curve
    // unchecked.
    if (points_.empty()) kind_ = Kind::FIXED;
    return true;
  }
  return false;
}

float PUDynamicValue::get(PURandom& random, float time) const {
  switch (kind_) {
    case Kind::RANDOM:
      return min_ + (max_ - min_) * puRandomUnit(random);
    case Kind::CURVED: {
      if (time <= points_.front().first) return points_.front().second;
      for (std::size_t i = 1; i < points_.size(); ++i) {
        if (time <= points_[i].first) {
          const auto& [x0, y0] = points_[i - 1];
          const auto& [x1, y1] = points_[i];
          // Points (0, 10) and (4, 30) at time 1 give 10 + 20 * 1 / 4 = 15. Times before the first
          // point or after the last hold that point's value.
          return x1 > x0 ? y0 + (y1 - y0) * (time - x0) / (x1 - x0) : y1;
        }
      }
      return points_.back().second;
    }
    case Kind::FIXED:
      break;
  }
  return min_;
}

}  // namespace engine
