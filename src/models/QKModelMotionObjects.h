// Path and motion objects: paths, screen jumps, swipe controls, teleports and trails.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Vec2.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributeSprite.h"
#include "model/QKAttributeString.h"
#include "model/QKModelKind.h"
#include "models/QKModelObject.h"
#include "models/QKModelObjectAsset.h"
#include "models/QKObjectCollisionSquare.h"

// A list of points that objects follow ("kPlayModeSingle", "kPlayModeLoop",
// "kPlayModePingPong"). The points travel beside the attributes as "points": an array of
// [x, y] float pairs in the packs, an array of "{x,y}" texts in the dictionary form.
inline constexpr auto kPathAttributes = qkAttributeTable(
    qkRow<QKAttributeFloat>("Search Radius").value(50.0f), qkRow<QKAttributeFloat>("Speed").value(50.0f),
    qkRow<QKAttributeFloat>("Attraction Force").value(50.0f).range(0.0f, 100.0f),
    qkRow<QKAttributeBool>("Keep Velocity").value(true), qkRow<QKAttributeBool>("Image Direction"),
    qkRow<QKAttributeStringList>("Play Mode"), qkRow<QKAttributeStringList>("Affected Asset"),
    qkRow<QKAttributeStringList>("Object Asset"), qkRow<QKAttributeStringList>("Image Transition"));

class QKBaseModelObjectPath : public QKAttributeLevel<QKModelObjectAsset, kPathAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;
  // Copies the points.
  QKBaseModelObjectPath(const QKBaseModelObjectPath& source) : QKAttributeLevel(source), points_(source.points_) {}

  void registerKeys() const override;
  // "points" after the attributes; an empty list writes an empty array.
  void packAttributes(QKPackedMap& map) const override;
  // "points", when present, replaces the list; a malformed entry throws msgpack::type_error.
  void unpackAttributes(const QKPackedMap& map) override;
  // "points" as "{%.3f,%.3f}" texts.
  engine::__Dictionary* dictionary() const override;
  // "points", when present, replaces the list with the points read from its texts, up to the
  // first element that is not a text.
  void initWithDictionary(const engine::__Dictionary* dictionary) override;

  float searchRadius() const { return attr<"Search Radius">()->value(); }
  float speed() const { return attr<"Speed">()->value(); }
  // Percent of the steering that replaces the object's own velocity each frame.
  float attractionForce() const { return attr<"Attraction Force">()->value(); }
  bool keepVelocity() const { return attr<"Keep Velocity">()->value(); }
  bool imageDirection() const { return attr<"Image Direction">()->value(); }
  const std::string& playMode() const { return attr<"Play Mode">()->value(); }
  // "kAll", "kCharacter" or "kAssets".
  const std::string& affectedAsset() const { return attr<"Affected Asset">()->value(); }
  // The id of an object asset model that "Object Asset" holds as decimal text, read as a signed
  // number; 0 when the text holds none.
  std::int32_t objectAssetId() const;
  // "kFlip" or nothing.
  const std::string& imageTransition() const { return attr<"Image Transition">()->value(); }
  const std::vector<engine::Vec2>& points() const { return points_; }
  std::vector<engine::Vec2>& points() { return points_; }

 private:
  std::vector<engine::Vec2> points_;
};

class QKModelObjectPath : public QKModelKind<QKModelObjectPath, QKBaseModelObjectPath> {
 public:
  static constexpr char kClassName[] = "QKModelObjectPath";
  static constexpr char kDefaultName[] = "Path";
  using QKModelKind::QKModelKind;
};

// Jumps to another screen when touched ("kStartCheckpointJump").
inline constexpr auto kScreenJumpAttributes =
    qkAttributeTable(qkRow<QKAttributeStringList>("Function"), qkRow<QKAttributeBool>("Pause Current World"));

class QKModelObjectScreenJump
    : public QKModelKind<QKModelObjectScreenJump,
                         QKAttributeLevel<QKObjectCollisionSquare<QKModelObjectAsset, 60>, kScreenJumpAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelObjectScreenJump";
  static constexpr char kDefaultName[] = "Menu Jump";
  using QKModelKind::QKModelKind;

  const std::string& function() const { return attr<"Function">()->value(); }
  bool pauseCurrentWorld() const { return attr<"Pause Current World">()->value(); }
};

// Turns swipes into control input.
class QKModelObjectSwipeControl : public QKModelKind<QKModelObjectSwipeControl, QKModelObject> {
 public:
  static constexpr char kClassName[] = "QKModelObjectSwipeControl";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// Moves objects to another portal of its group. A copy shares its source's square.
inline constexpr auto kTeleportAttributes =
    qkAttributeTable(qkRow<QKAttributeFloat>("Group ID"), qkRow<QKAttributeBool>("Delete Input Object").value(true),
                     qkRow<QKAttributeBool>("Single Use").value(true), qkRow<QKAttributeBool>("Exit Only"),
                     qkRow<QKAttributeFloat>("Search Radius").value(600.0f));

class QKModelObjectTeleport
    : public QKModelKind<
          QKModelObjectTeleport,
          QKAttributeLevel<QKObjectCollisionSquare<QKModelObjectAsset, 60, QKSquareOnCopy::kSourceSquare>,
                           kTeleportAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelObjectTeleport";
  static constexpr char kDefaultName[] = "Portal";
  using QKModelKind::QKModelKind;

  float groupId() const { return attr<"Group ID">()->value(); }
  bool deleteInputObject() const { return attr<"Delete Input Object">()->value(); }
  bool singleUse() const { return attr<"Single Use">()->value(); }
  bool exitOnly() const { return attr<"Exit Only">()->value(); }
  float searchRadius() const { return attr<"Search Radius">()->value(); }
};

// Draws a trail behind an object. The texture's sprite container is kept out of the atlases.
inline constexpr auto kTrailAttributes =
    qkAttributeTable(qkRow<QKAttributeSprite>("Texture"), qkRow<QKAttributeFloat>("Start Width").value(15.0f),
                     qkRow<QKAttributeFloat>("End Width").value(5.0f), qkRow<QKAttributeFloat>("Speed").value(50.0f),
                     qkRow<QKAttributeFloat>("Length").value(300.0f), qkRow<QKAttributeFloat>("Wave Height"),
                     qkRow<QKAttributeFloat>("Wave Length").value(50.0f));

class QKModelObjectTrail
    : public QKModelKind<QKModelObjectTrail,
                         QKAttributeLevel<QKObjectCollisionSquare<QKModelObjectAsset, 10>, kTrailAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelObjectTrail";
  static constexpr char kDefaultName[] = "Trail";
  explicit QKModelObjectTrail(const std::string& name);
  QKModelObjectTrail(const QKModelObjectTrail& source) : QKModelKind(source) {}

  std::shared_ptr<QKModelSpriteContainer> textureModel() const;
  float startWidth() const { return attr<"Start Width">()->value(); }
  float endWidth() const { return attr<"End Width">()->value(); }
  float speed() const { return attr<"Speed">()->value(); }
  float length() const { return attr<"Length">()->value(); }
  float waveHeight() const { return attr<"Wave Height">()->value(); }
  float waveLength() const { return attr<"Wave Length">()->value(); }
};
