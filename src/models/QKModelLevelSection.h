// The level section: a piece of a world whose objects or entities appear together.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKModelKind.h"
#include "models/QKChildList.h"
#include "models/QKTruncatedValue.h"

class QKModelObject;

// A piece of a 2D world or 3D scene; its children are what it places. It keeps its object
// children in a list of their own, and two values the 2D game field writes while it plays.
// "End Distance" -1: no end.
inline constexpr auto kLevelSectionAttributes = qkAttributeTable(
    qkRow<QKAttributeBool>("Init Section"), qkRow<QKAttributeBool>("Muted"), qkRow<QKAttributeBool>("Solo"),
    qkRow<QKAttributeFloat>("Start Distance"), qkRow<QKAttributeFloat>("End Distance").value(-1.0f),
    qkRow<QKAttributeFloat>("Width"), qkRow<QKAttributeFloat>("Play Cooldown"));

class QKBaseModelLevelSection : public QKAttributeLevel<QKModel, kLevelSectionAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;
  // Keeps the source's cooldown counter and placed distance; the object list fills as the
  // clone gives the copy its children.
  QKBaseModelLevelSection(const QKBaseModelLevelSection& source);

  // The object list follows the children: objects (of kind QKModelObject) in the order they
  // were added.
  void childAdded(const std::shared_ptr<QKModel>& child) override;
  void childRemoved(const std::shared_ptr<QKModel>& child) override;
  void childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) override;
  void collectHeldModels(std::vector<const QKModel*>& held) const override;
  // Replaces this section's children by the source's: shared, or, when deep, cloned; a cloned
  // entity linker then joins the clones of the entities its source joined. A linker end whose
  // entity is not a child of the source keeps what the copied linker refers to.
  void copyChildrenFrom(const std::shared_ptr<QKModel>& source, bool deep, bool registerClones, bool silent) override;

  bool initSection() const { return attr<"Init Section">()->value(); }
  bool muted() const { return attr<"Muted">()->value(); }
  bool solo() const { return attr<"Solo">()->value(); }
  float startDistance() const { return attr<"Start Distance">()->value(); }
  // Negative: the section has no end.
  float endDistance() const { return attr<"End Distance">()->value(); }
  float width() const { return attr<"Width">()->value(); }
  // Edited as a float, read as a whole number.
  std::int32_t playCooldown() const { return truncateToInt(attr<"Play Cooldown">()->value()); }
  // Store the value and notify when it changes.
  virtual void setMuted(bool muted) { attr<"Muted">()->setValue(muted, false); }
  virtual void setSolo(bool solo) { attr<"Solo">()->setValue(solo, false); }

  const std::vector<std::shared_ptr<QKModel>>& objectModels() const { return objectModels_.models(); }
  // The object at that position of the object list; empty past its end.
  std::shared_ptr<QKModel> objectAt(std::size_t index) const;

  // Set by the 2D game field when it picks the section, counted down (never below 0) while it
  // looks for the next one. Never stored.
  std::int32_t cooldownCounter = 0;
  // The world distance at which the 2D game field placed the section. Never stored.
  float placedDistance = 0.0f;

 private:
  QKChildList<QKModel, QKModelObject, QKChildMatch::kKind> objectModels_;
};

class QKModelLevelSection : public QKModelKind<QKModelLevelSection, QKBaseModelLevelSection> {
 public:
  static constexpr char kClassName[] = "QKModelLevelSection";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// The id of the first level section after `sectionId`, in the controller's order, that belongs
// to the same scene; 0 when there is none (or for the id 0).
std::uint32_t nextLevelSectionId(std::uint32_t sectionId);
