/*
 * Turns a level section's borders into a chain of cubic Bezier segments in path space. The borders
 * are sorted, made into transforms and joined pair by pair. The lists grow together in the loop,
 * so segment i owns control points 4i to 4i + 3 and lies between frames i and i + 1.
 */
#include "world3d/QKScenePathSection.h"

#include <algorithm>

#include "app/util/QKMathHelpers.h"
#include "models/QKModelLevelSection.h"
#include "models/entities/QKModelLevelPaths.h"

namespace {

constexpr float kSectionPathUnitScale = 50.0f;

}  // namespace

QKPathShapeKind pathShapeKindOf(const std::string& drawShape) {
  static constexpr struct {
    const char* text;
    QKPathShapeKind kind;
  } kSectionPathShapes[] = {{"kInherited", kPathShapeInherited},
                            {"kStrip", kPathShapeStrip},
                            {"kNone", kPathShapeNone},
                            {"kCubeInside", kPathShapeCubeInside},
                            {"kCubeOutside", kPathShapeCubeOutside},
                            {"kCylinder", kPathShapeCylinder}};
  for (const auto& entry : kSectionPathShapes) {
    if (drawShape == entry.text) return entry.kind;
  }
  return kPathShapeStrip;
}

engine::Mat4 levelBorderTransform(const engine::Vec3& position, const engine::Vec3& rotation,
                                  const engine::Vec3& pathRotation, const engine::Vec3& scale, bool withScale) {
  // These operations reach a point in reverse: scale first, then turn, then move, so the scale
  // does not affect the border's position.
  engine::Mat4 local = engine::Mat4::IDENTITY;
  local.translate(position * kSectionPathUnitScale);
  local.rotate(quaternionFromEulerVec3(rotation) * quaternionFromEulerVec3(pathRotation));
  if (withScale) local.scale(scale);
  return local;
}

QKScenePathSection buildSectionGeometry(const std::shared_ptr<QKModelLevelSection>& model,
                                        const engine::Mat4& sectionSpace, const engine::Vec3& pathRotation) {
  QKScenePathSection section;
  section.model = model;
  if (!model) return section;
  std::vector<std::shared_ptr<QKModelLevelBorder>> borders = model->childrenOfKind<QKModelLevelBorder>();
  // A stable sort keeps borders with equal indices in child order.
  std::stable_sort(borders.begin(), borders.end(),
                   [](const auto& a, const auto& b) { return a->borderIndex() < b->borderIndex(); });
  if (borders.empty()) return section;

  std::vector<engine::Mat4> frames;
  frames.reserve(borders.size());
  for (const auto& border : borders) {
    frames.push_back(sectionSpace *
                     levelBorderTransform(border->position(), border->rotation(), pathRotation, border->scale(), true));
  }
  std::vector<engine::Vec3> points(4);
  for (std::size_t i = 1; i < borders.size(); ++i) {
    const engine::Mat4& a = frames[i - 1];
    const engine::Mat4& b = frames[i];
    const engine::Vec3 p0 = a.getTranslation();
    const engine::Vec3 p3 = b.getTranslation();
    const float d = p0.distance(p3);
    // Coinciding borders add neither segment nor frame; a segment of length 0 would break the
    // division by length in QKScenePath.
    if (d == 0.0f) continue;
    points[0] = p0;
    // The curve leaves a along its -Z and reaches b from its +Z. Unturned, unscaled borders at z 0
    // and -300 give d = 300 and handles at -100 and -200, a straight line.
    points[1] = a.transformPoint(engine::Vec3(0.0f, 0.0f, -d / 3.0f));
    points[2] = b.transformPoint(engine::Vec3(0.0f, 0.0f, d / 3.0f));
    points[3] = p3;
    section.controlPoints.insert(section.controlPoints.end(), points.begin(), points.end());
    section.frames.push_back(a);
    const float length = bezierPathLength(points, section.samples);
    section.length += length;
    section.segments.push_back({length, pathShapeKindOf(borders[i]->drawShape()), borders[i]->texture()});
  }
  // Closes the list, so there is one frame more than segments, even for a single border.
  section.frames.push_back(frames.back());
  return section;
}
