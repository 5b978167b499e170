// The object family: every object that a screen or a 2D world places.
#pragma once

#include <string>

#include "model/QKModelCompound.h"
#include "model/QKModelKind.h"

// The placed object: position, rotation, scale, opacity, depth; the base of every object kind.
class QKBaseModelObject : public QKModelCompound {
 public:
  explicit QKBaseModelObject(const std::string& name) : QKModelCompound(name) {}
  QKBaseModelObject(const QKBaseModelObject& source) : QKModelCompound(source) {}
};

class QKModelObject : public QKModelKind<QKModelObject, QKBaseModelObject> {
 public:
  static constexpr char kClassName[] = "QKModelObject";
  static constexpr char kDefaultName[] = "Untitled";
  using QKModelKind::QKModelKind;
};
