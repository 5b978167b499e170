// Collision shapes: polygons and circles.
#pragma once

#include <string>

#include "model/QKModelKind.h"

// A collision polygon; shape attributes refer to one.
class QKModelPolygon : public QKModelKind<QKModelPolygon, QKModel> {
 public:
  static constexpr char kClassName[] = "QKModelPolygon";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
  QKModelPolygon(const QKModelPolygon& source) : QKModelKind(source) {}
};

// A circular collision shape.
class QKModelCircle : public QKModelKind<QKModelCircle, QKModelPolygon> {
 public:
  static constexpr char kClassName[] = "QKModelCircle";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
  QKModelCircle(const QKModelCircle& source) : QKModelKind(source) {}
};
