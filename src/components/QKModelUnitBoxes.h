// Boxes of component nodes for the entity's boxes: a box in node units taken through one of the
// node's transforms, then brought to model units (positions, and an oriented box's axis vectors,
// divided by the scene units of a model unit; extents stay).
#pragma once

#include "engine/math/AABB.h"
#include "engine/math/Mat4.h"
#include "engine/math/OBB.h"
#include "world3d/QKEntityCc.h"

// An empty box stays empty.
inline engine::AABB modelUnitBox(engine::AABB box, const engine::Mat4& transform) {
  if (box.isEmpty()) return box;
  box.transform(transform);
  box._min = box._min / QKEntityCc::kSceneUnitsPerModelUnit;
  box._max = box._max / QKEntityCc::kSceneUnitsPerModelUnit;
  return box;
}

inline engine::OBB modelUnitOrientedBox(const engine::AABB& local, const engine::Mat4& transform) {
  engine::OBB box(local);
  box.transform(transform);
  box._center = box._center / QKEntityCc::kSceneUnitsPerModelUnit;
  box._xAxis = box._xAxis / QKEntityCc::kSceneUnitsPerModelUnit;
  box._yAxis = box._yAxis / QKEntityCc::kSceneUnitsPerModelUnit;
  box._zAxis = box._zAxis / QKEntityCc::kSceneUnitsPerModelUnit;
  return box;
}
