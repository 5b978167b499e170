// The level path and level border entities: where a 3D scene streams its level sections.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributeSprite.h"
#include "model/QKAttributeString.h"
#include "model/QKModelEntity.h"
#include "model/QKModelKind.h"

class QKModelSpriteContainer;

// The look of the path: its texture (kept out of the atlases), its cross-section "Shape"
// ("kStrip", "kCylinder", "kCubeInside" or "kCubeOutside"), static bodies for its section
// meshes ("Physics") and its material ("kDefault" is the lit one) with lighting values.
inline constexpr auto kLevelPathAttributes = qkAttributeTable(
    qkRow<QKAttributeSprite>("Texture"), qkRow<QKAttributeStringList>("Shape"), qkRow<QKAttributeBool>("Physics"),
    qkRow<QKAttributeStringList>("Material"), qkRow<QKAttributeFloat>("Incandescence"),
    qkRow<QKAttributeFloat>("Specular Intensity"), qkRow<QKAttributeFloat>("Specular Hardness"));

// The look of the scene path and the positions of its children along it: a child's position
// is the index of a point of the path plus the share of the way to the next one. The positions
// are keyed by the children's runtime ids and kept beside the attributes as
// "childrenPosMap" (attributes pass only); adding or removing children leaves them alone.
class QKModelLevelPath : public QKModelKind<QKModelLevelPath, QKAttributeLevel<QKModelEntity, kLevelPathAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelLevelPath";
  static constexpr char kDefaultName[] = "";
  static constexpr char kChildrenPositionsKey[] = "childrenPosMap";

  explicit QKModelLevelPath(const std::string& name) : QKModelKind(name) {
    attr<"Texture">()->setExcludedFromAtlas(true);
  }
  // The positions come with the children (copyChildrenFrom), not with the copy.
  QKModelLevelPath(const QKModelLevelPath& source) : QKModelKind(source) {}

  // "childrenPosMap": a map from child id (positive integer) to float32, written also when
  // empty. Reading replaces the positions by the stored ones (a later duplicate key wins); an
  // entry of another shape throws msgpack::type_error and leaves the positions as they were.
  void registerKeys() const override;
  void packAttributes(QKPackedMap& map) const override;
  void unpackAttributes(const QKPackedMap& map) override;
  // The children as the model base gives them; when the source is exactly a level path its
  // positions follow: under the clones' ids when deep, else under the same ids. Positions
  // already held stay.
  void copyChildrenFrom(const std::shared_ptr<QKModel>& source, bool deep, bool registerClones, bool silent) override;

  // True with the stored position of that child id; false, `position` untouched, without one.
  bool childPosition(std::uint32_t childId, float& position) const;
  const std::map<std::uint32_t, float>& childrenPositions() const { return childrenPositions_; }
  void setChildPosition(std::uint32_t childId, float position) { childrenPositions_[childId] = position; }

  // "Shape" as a number: "kStrip" 0, "kCylinder" 1, "kCubeInside" 2, "kCubeOutside" 3, else 4.
  int shapeKind() const;
  std::shared_ptr<QKModelSpriteContainer> texture() const;
  bool physics() const { return attr<"Physics">()->value(); }
  std::string material() const { return attr<"Material">()->value(); }
  float incandescence() const { return attr<"Incandescence">()->value(); }
  float specularIntensity() const { return attr<"Specular Intensity">()->value(); }
  float specularHardness() const { return attr<"Specular Hardness">()->value(); }

 private:
  std::map<std::uint32_t, float> childrenPositions_;
};

// "Border Type" 0 and 1 are the entry and exit borders the scene path looks for (new borders
// are 2); "Border Index" orders a section's borders; "Draw Shape" is "kInherited", "kStrip",
// "kCylinder", "kCubeInside", "kCubeOutside" or "kNone". The texture is kept out of the
// atlases.
inline constexpr auto kLevelBorderAttributes =
    qkAttributeTable(qkRow<QKAttributeBool>("Draw Path").value(true), qkRow<QKAttributeInt>("Border Type").value(2),
                     qkRow<QKAttributeInt>("Border Index"), qkRow<QKAttributeStringList>("Draw Shape"),
                     qkRow<QKAttributeSprite>("Texture"));

// A border inside a level section.
class QKModelLevelBorder
    : public QKModelKind<QKModelLevelBorder, QKAttributeLevel<QKModelEntity, kLevelBorderAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelLevelBorder";
  static constexpr char kDefaultName[] = "";

  explicit QKModelLevelBorder(const std::string& name) : QKModelKind(name) {
    attr<"Texture">()->setExcludedFromAtlas(true);
  }
  QKModelLevelBorder(const QKModelLevelBorder& source) : QKModelKind(source) {}

  // Reads the attributes, then converts the older forms (each change notified): an entry
  // border (type 0) gets index 0, an exit border (type 1) index 255, and "Draw Path" false
  // becomes "Draw Path" true with "Draw Shape" "kNone".
  void unpackAttributes(const QKPackedMap& map) override;

  int borderType() const { return attr<"Border Type">()->value(); }
  int borderIndex() const { return attr<"Border Index">()->value(); }
  std::string drawShape() const { return attr<"Draw Shape">()->value(); }
  std::shared_ptr<QKModelSpriteContainer> texture() const;
};
