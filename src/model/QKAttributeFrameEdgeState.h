// What the object frame does at one of its edges.
#pragma once

#include <cstdint>

#include "model/QKAttributeKind.h"
#include "model/QKBaseAttributeEnum.h"

// Any value other than block and kill lets the camera follow past the edge.
enum QKObjectFrameEdgeState : std::int32_t {
  kObjectFrameEdgeFollow = 0,
  kObjectFrameEdgeBlock = 1,
  kObjectFrameEdgeKill = 2,
};

class QKAttributeFrameEdgeState
    : public QKAttributeKind<QKAttributeFrameEdgeState, QKBaseAttributeEnum<QKObjectFrameEdgeState>> {
 public:
  static constexpr char kClassName[] = "QKAttributeFrameEdgeState";
  using QKAttributeKind::QKAttributeKind;
};
