// The model-reference attribute kinds (see QKBaseAttributeModel), each accepting its target
// class and every class derived from it. The animation kind is in QKAttributeAnimation.h.
#pragma once

#include "model/QKAttributeKind.h"
#include "model/QKBaseAttributeModel.h"

class QKModelSound;
class QKModelPolygon;
class QKModelObject;
class QKModelAsset;
class QKModelObjectAsset;
class QKModelEntity;
class QKModelEntityAsset;
class QKModelMesh;

class QKAttributeSound : public QKAttributeKind<QKAttributeSound, QKBaseAttributeModel<QKModelSound>> {
 public:
  static constexpr char kClassName[] = "QKAttributeSound";
  using QKAttributeKind::QKAttributeKind;
};

// A collision shape belongs to the model that refers to it: a copy refers to a clone of it.
class QKBaseAttributeShape : public QKBaseAttributeModel<QKModelPolygon> {
 public:
  QKBaseAttributeShape(const std::string& name, QKModel* model) : QKBaseAttributeModel(name, model) {}
  // Refers to a deep clone of the source's polygon (registered when the polygon is).
  QKBaseAttributeShape(const std::string& name, QKModel* model, const QKBaseAttributeShape& source)
      : QKBaseAttributeModel(name, model, source) {
    referToCloneOfTarget();
  }
};

// Polygons and circles (a circle is a kind of polygon).
class QKAttributeShape : public QKAttributeKind<QKAttributeShape, QKBaseAttributeShape> {
 public:
  static constexpr char kClassName[] = "QKAttributeShape";
  using QKAttributeKind::QKAttributeKind;
};

class QKAttributeObject : public QKAttributeKind<QKAttributeObject, QKBaseAttributeModel<QKModelObject>> {
 public:
  static constexpr char kClassName[] = "QKAttributeObject";
  using QKAttributeKind::QKAttributeKind;
};

class QKAttributeAsset : public QKAttributeKind<QKAttributeAsset, QKBaseAttributeModel<QKModelAsset>> {
 public:
  static constexpr char kClassName[] = "QKAttributeAsset";
  using QKAttributeKind::QKAttributeKind;
};

class QKAttributeObjectAsset
    : public QKAttributeKind<QKAttributeObjectAsset, QKBaseAttributeModel<QKModelObjectAsset>> {
 public:
  static constexpr char kClassName[] = "QKAttributeObjectAsset";
  using QKAttributeKind::QKAttributeKind;
};

class QKAttributeEntity : public QKAttributeKind<QKAttributeEntity, QKBaseAttributeModel<QKModelEntity>> {
 public:
  static constexpr char kClassName[] = "QKAttributeEntity";
  using QKAttributeKind::QKAttributeKind;
};

class QKAttributeEntityAsset
    : public QKAttributeKind<QKAttributeEntityAsset, QKBaseAttributeModel<QKModelEntityAsset>> {
 public:
  static constexpr char kClassName[] = "QKAttributeEntityAsset";
  using QKAttributeKind::QKAttributeKind;
};

class QKAttributeMesh : public QKAttributeKind<QKAttributeMesh, QKBaseAttributeModel<QKModelMesh>> {
 public:
  static constexpr char kClassName[] = "QKAttributeMesh";
  using QKAttributeKind::QKAttributeKind;
};
