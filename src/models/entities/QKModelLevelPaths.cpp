/*
 * Stores level path positions by child id and carries them over when children are copied, and
 * converts older border settings after a read. The positions live in a map beside the attributes,
 * so packing, reading and copying each handle it explicitly. Shape names become numbers by their
 * place in a table.
 */
#include "models/entities/QKModelLevelPaths.h"

#include <msgpack.hpp>
#include <utility>
#include <vector>

#include "model/QKPackedMap.h"
#include "models/QKModelSpriteContainers.h"

// --- QKModelLevelPath --------------------------------------------------------------------------

void QKModelLevelPath::registerKeys() const {
  QKModelKind::registerKeys();
  keyNameSet().insert(kChildrenPositionsKey);
}

void QKModelLevelPath::packAttributes(QKPackedMap& map) const {
  QKModelKind::packAttributes(map);
  map.addUIntFloatMap(kChildrenPositionsKey, childrenPositions_);
}

void QKModelLevelPath::unpackAttributes(const QKPackedMap& map) {
  QKModelKind::unpackAttributes(map);
  map.read(kChildrenPositionsKey, childrenPositions_);
}

void QKModelLevelPath::copyChildrenFrom(const std::shared_ptr<QKModel>& source, bool deep, bool registerClones,
                                        bool silent) {
  // Empty for a null source or any other class, including a derived one; the children are then
  // copied without positions.
  const std::shared_ptr<QKModelLevelPath> sourcePath = modelCastExact<QKModelLevelPath>(source);
  if (!deep || !source) {
    QKModelKind::copyChildrenFrom(source, deep, registerClones, silent);
    // The ids are unchanged here, so entries transfer as they are; insert skips ids that already
    // have a position.
    if (sourcePath)
      childrenPositions_.insert(sourcePath->childrenPositions_.begin(), sourcePath->childrenPositions_.end());
    return;
  }
  // Pairs each source child id with its clone's id, since a clone's position must be filed under
  // the new id.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cloneIds;
  // Iterates over a copy of the child list, so adding clones cannot disturb the loop even if the
  // source's list changes.
  for (const std::shared_ptr<QKModel>& child : std::vector<std::shared_ptr<QKModel>>(source->children())) {
    std::shared_ptr<QKModel> clone = child->clone(true, registerClones);
    addChild(clone, silent);
    if (sourcePath) cloneIds.emplace_back(child->id(), clone->id());
  }
  for (const auto& [childId, cloneId] : cloneIds) {
    auto found = sourcePath->childrenPositions_.find(childId);
    // If child 7 at 2.5 was cloned as 31, then 31 gets 2.5, halfway between points 2 and 3. A
    // child without a position gives its clone none.
    if (found != sourcePath->childrenPositions_.end()) childrenPositions_.emplace(cloneId, found->second);
  }
}

bool QKModelLevelPath::childPosition(std::uint32_t childId, float& position) const {
  auto found = childrenPositions_.find(childId);
  if (found == childrenPositions_.end()) return false;
  position = found->second;
  return true;
}

int QKModelLevelPath::shapeKind() const {
  static constexpr const char* kShapes[] = {"kStrip", "kCylinder", "kCubeInside", "kCubeOutside"};
  const std::string& shape = attr<"Shape">()->value();
  // The index is the result, so the table order fixes the numbers and the bound must match the
  // table's length.
  for (int kind = 0; kind < 4; ++kind) {
    if (shape == kShapes[kind]) return kind;
  }
  return 4;
}

std::shared_ptr<QKModelSpriteContainer> QKModelLevelPath::texture() const { return attr<"Texture">()->sprite(); }

// --- QKModelLevelBorder ------------------------------------------------------------------------

void QKModelLevelBorder::unpackAttributes(const QKPackedMap& map) {
  QKModelKind::unpackAttributes(map);
  QKAttributeInt& index = *attr<"Border Index">();
  // The type was loaded by the base read above; a border of type 2 keeps its stored index.
  if (borderType() == 0) index.setValue(0, false);
  if (borderType() == 1) index.setValue(255, false);
  // Setting "Draw Path" to true also marks the conversion as done: once packed again, the border
  // skips this step and keeps whatever "Draw Shape" it has by then.
  if (!attr<"Draw Path">()->value()) {
    attr<"Draw Path">()->setValue(true, false);
    attr<"Draw Shape">()->setValue("kNone", false);
  }
}

std::shared_ptr<QKModelSpriteContainer> QKModelLevelBorder::texture() const { return attr<"Texture">()->sprite(); }
