// The linker: a motor joint between two placed objects of a 2D world.
#pragma once

#include <string>

#include "model/QKModelKind.h"

// Joins two objects so that the physics moves them together.
class QKBaseModelLinker : public QKModel {
 public:
  explicit QKBaseModelLinker(const std::string& name) : QKModel(name) {}
  QKBaseModelLinker(const QKBaseModelLinker& source) : QKModel(source) {}
};

class QKModelLinker : public QKModelKind<QKModelLinker, QKBaseModelLinker> {
 public:
  static constexpr char kClassName[] = "QKModelLinker";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};
