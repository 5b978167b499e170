/*
 * Turns a class name held as text into a new attribute of that class. A constant table pairs each
 * known name with a pointer to a small maker function, one template instantiation per class. The
 * lookup walks the table from the top and calls the maker of the first row that matches, which
 * ties the new attribute to the model through its constructor. Making another class available by
 * name takes its header and one more row.
 */
#include "models/QKAttributeFactory.h"

#include "base/QKDebugLog.h"
#include "model/QKAttribute.h"
#include "model/QKAttributeColor.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeGradient.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeRect.h"
#include "model/QKAttributeReferences.h"
#include "model/QKAttributeSize.h"
#include "model/QKAttributeSprite.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeVector3D.h"
#include "models/QKAttributeAnimation.h"

namespace {

using Maker = QKBaseAttribute* (*)(const std::string& name, QKModel* model);

// Every instantiation has the signature of Maker, so one table can hold makers for unrelated
// classes. A must derive from QKBaseAttribute and be constructible from a name and a model alone.
template <class A>
QKBaseAttribute* make(const std::string& name, QKModel* model) {
  // The model owns the result, so a caller must not delete the pointer it gets back.
  return new A(name, model);
}

struct Entry {
  const char* className;
  Maker make;
};

// In the order the names are compared; the first equal name decides.
constexpr Entry kClasses[] = {
    {QKAttributeAnimation::kClassName, &make<QKAttributeAnimation>},
    {QKAttributeAsset::kClassName, &make<QKAttributeAsset>},
    {QKAttributeColor::kClassName, &make<QKAttributeColor>},
    {QKAttributeEntity::kClassName, &make<QKAttributeEntity>},
    {QKAttributeEntityAsset::kClassName, &make<QKAttributeEntityAsset>},
    {QKAttributeInt::kClassName, &make<QKAttributeInt>},
    {QKAttributeUInt::kClassName, &make<QKAttributeUInt>},
    {QKAttributeBool::kClassName, &make<QKAttributeBool>},
    {QKAttributeFloat::kClassName, &make<QKAttributeFloat>},
    {QKAttributeDouble::kClassName, &make<QKAttributeDouble>},
    {QKAttributeGradient::kClassName, &make<QKAttributeGradient>},
    {QKAttributeMesh::kClassName, &make<QKAttributeMesh>},
    {QKAttributeObject::kClassName, &make<QKAttributeObject>},
    {QKAttributeObjectAsset::kClassName, &make<QKAttributeObjectAsset>},
    {QKAttributePoint::kClassName, &make<QKAttributePoint>},
    {QKAttributeRect::kClassName, &make<QKAttributeRect>},
    {QKAttributeShape::kClassName, &make<QKAttributeShape>},
    {QKAttributeSize::kClassName, &make<QKAttributeSize>},
    {QKAttributeSound::kClassName, &make<QKAttributeSound>},
    {QKAttributeSprite::kClassName, &make<QKAttributeSprite>},
    {QKAttributeString::kClassName, &make<QKAttributeString>},
    {QKAttributeStringList::kClassName, &make<QKAttributeStringList>},
    {QKAttributeVector3D::kClassName, &make<QKAttributeVector3D>},
    {QKAttribute::kClassName, &make<QKAttribute>},
};

}  // namespace

QKBaseAttribute* createAttributeByClassName(const std::string& className, const std::string& name, QKModel* model) {
  if (className.empty()) return nullptr;
  for (const Entry& entry : kClasses) {
    if (stringEquals(className, entry.className)) return entry.make(name, model);
  }
  // An unknown name gets here with the model untouched, because a maker runs only after a match.
  return nullptr;
}
