// One placed level section of the scene path: the chain of cubic Bezier segments from border
// to border, their samples and lengths, the border frames that give the path its width,
// height and twist, and each segment's drawn shape.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/math/Mat4.h"
#include "engine/math/Vec3.h"

namespace engine {
class Node;
}
class QKModelLevelSection;
class QKModelSpriteContainer;

// A border's "Draw Shape".
enum QKPathShapeKind : int {
  kPathShapeStrip = 0,
  kPathShapeCylinder = 1,
  kPathShapeCubeInside = 2,
  kPathShapeCubeOutside = 3,
  kPathShapeNone = 4,
  kPathShapeInherited = 5,
};

// "kInherited", "kStrip", "kNone", "kCubeInside", "kCubeOutside" or "kCylinder"; any other
// text is a strip.
QKPathShapeKind pathShapeKindOf(const std::string& drawShape);

struct QKPathSegment {
  float length = 0.0f;  // Bezier length (ten chords)
  QKPathShapeKind shape = kPathShapeStrip;
  std::shared_ptr<QKModelSpriteContainer> texture;  // may be empty
};

struct QKScenePathSection {
  int key = 0;                              // every entity of the section carries it
  float length = 0.0f;                      // sum of the segment lengths
  float startDistance = 0.0f;               // path distance where the section begins
  std::vector<engine::Vec3> controlPoints;  // four per segment
  std::vector<engine::Vec3> samples;        // eleven per segment (t = 0, 0.1, ... 1)
  // One border transform at the start of every segment, then the last border's; empty for a
  // section without borders.
  std::vector<engine::Mat4> frames;
  std::vector<QKPathSegment> segments;
  float t = 0.0f;                // the anchor's parameter inside the current segment
  engine::Node* node = nullptr;  // the section's scene node (held by the scene)
  int segmentIndex = 0;          // segment that holds the anchor
  std::shared_ptr<QKModelLevelSection> model;

  std::size_t segmentCount() const { return segments.size(); }
};

// A border's transform inside its section: translated by its position × 50, turned by its
// rotation followed by the scene's path rotation (Euler degrees), scaled by its scale. The
// scale is left out when `withScale` is false (entry and exit borders move the section space).
engine::Mat4 levelBorderTransform(const engine::Vec3& position, const engine::Vec3& rotation,
                                  const engine::Vec3& pathRotation, const engine::Vec3& scale, bool withScale);

// The geometry of a section placed in `sectionSpace`: its borders (level-border children,
// ordered by "Border Index") joined by one segment per pair that does not coincide, each
// segment taking the shape and texture of the border at its end. Key, start distance and node
// are left to the caller.
QKScenePathSection buildSectionGeometry(const std::shared_ptr<QKModelLevelSection>& model,
                                        const engine::Mat4& sectionSpace, const engine::Vec3& pathRotation);
