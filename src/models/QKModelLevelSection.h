// The level section: a piece of a world whose objects or entities appear together.
#pragma once

#include <string>

#include "model/QKModelKind.h"

// A piece of a 2D world or 3D scene; its children are what it places.
class QKBaseModelLevelSection : public QKModel {
 public:
  explicit QKBaseModelLevelSection(const std::string& name) : QKModel(name) {}
  QKBaseModelLevelSection(const QKBaseModelLevelSection& source) : QKModel(source) {}
};

class QKModelLevelSection : public QKModelKind<QKModelLevelSection, QKBaseModelLevelSection> {
 public:
  static constexpr char kClassName[] = "QKModelLevelSection";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};
