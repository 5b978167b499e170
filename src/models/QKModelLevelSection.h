// The level section: a piece of a world whose objects or entities appear together.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/QKAttributeFundamental.h"
#include "model/QKModelKind.h"
#include "models/QKChildList.h"
#include "models/QKTruncatedValue.h"

class QKModelObject;

// A piece of a 2D world or 3D scene; its children are what it places. It keeps its object
// children in a list of their own, and two values the 2D game field writes while it plays.
class QKBaseModelLevelSection : public QKModel {
 public:
  // "End Distance" -1: no end.
  explicit QKBaseModelLevelSection(const std::string& name);
  // Keeps the source's cooldown counter and placed distance; the object list fills as the
  // clone gives the copy its children.
  QKBaseModelLevelSection(const QKBaseModelLevelSection& source);

  // The object list follows the children: objects (of kind QKModelObject) in the order they
  // were added.
  void childAdded(const std::shared_ptr<QKModel>& child) override;
  void childRemoved(const std::shared_ptr<QKModel>& child) override;
  void childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) override;
  // Replaces this section's children by the source's: shared, or, when deep, cloned; a cloned
  // entity linker then joins the clones of the entities its source joined. A linker end whose
  // entity is not a child of the source keeps what the copied linker refers to.
  void copyChildrenFrom(const std::shared_ptr<QKModel>& source, bool deep, bool registerClones, bool silent) override;

  bool initSection() const { return initSectionAttribute->value(); }
  bool muted() const { return mutedAttribute->value(); }
  bool solo() const { return soloAttribute->value(); }
  float startDistance() const { return startDistanceAttribute->value(); }
  // Negative: the section has no end.
  float endDistance() const { return endDistanceAttribute->value(); }
  float width() const { return widthAttribute->value(); }
  // Edited as a float, read as a whole number.
  std::int32_t playCooldown() const { return truncateToInt(playCooldownAttribute->value()); }
  // Store the value and notify when it changes.
  virtual void setMuted(bool muted) { mutedAttribute->setValue(muted, false); }
  virtual void setSolo(bool solo) { soloAttribute->setValue(solo, false); }

  const std::vector<std::shared_ptr<QKModel>>& objectModels() const { return objectModels_.models(); }
  // The object at that position of the object list; empty past its end.
  std::shared_ptr<QKModel> objectAt(std::size_t index) const;

  // Set by the 2D game field when it picks the section, counted down (never below 0) while it
  // looks for the next one. Never stored.
  std::int32_t cooldownCounter = 0;
  // The world distance at which the 2D game field placed the section. Never stored.
  float placedDistance = 0.0f;

 protected:
  QKAttributeSlot<QKAttributeBool> initSectionAttribute = declareAttribute<QKAttributeBool>("Init Section");
  QKAttributeSlot<QKAttributeBool> mutedAttribute = declareAttribute<QKAttributeBool>("Muted");
  QKAttributeSlot<QKAttributeBool> soloAttribute = declareAttribute<QKAttributeBool>("Solo");
  QKAttributeSlot<QKAttributeFloat> startDistanceAttribute = declareAttribute<QKAttributeFloat>("Start Distance");
  QKAttributeSlot<QKAttributeFloat> endDistanceAttribute = declareAttribute<QKAttributeFloat>("End Distance");
  QKAttributeSlot<QKAttributeFloat> widthAttribute = declareAttribute<QKAttributeFloat>("Width");
  QKAttributeSlot<QKAttributeFloat> playCooldownAttribute = declareAttribute<QKAttributeFloat>("Play Cooldown");

 private:
  QKChildList<QKModel, QKModelObject, QKChildMatch::kKind> objectModels_;
};

class QKModelLevelSection : public QKModelKind<QKModelLevelSection, QKBaseModelLevelSection> {
 public:
  static constexpr char kClassName[] = "QKModelLevelSection";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};
