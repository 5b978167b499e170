// What every model class with an identity writes the same way: class name, type id, kind
// test, the two factories and the common clone. A kind is declared with its attribute table
// (QKAttributeTable.h) as the level below it:
//
//   inline constexpr auto kFooAttributes = qkAttributeTable(qkRow<QKAttributeFloat>("Speed").value(1.0f));
//
//   class QKBaseModelFoo : public QKAttributeLevel<QKModelCompound, kFooAttributes> {
//    public:
//     using QKAttributeLevel::QKAttributeLevel;
//     float speed() const { return attr<"Speed">()->value(); }   // the typed getters
//   };
//
//   class QKModelFoo : public QKModelKind<QKModelFoo, QKBaseModelFoo> {
//    public:
//     static constexpr char kClassName[] = "QKModelFoo";   // registry key and "Class Name"
//     static constexpr char kDefaultName[] = "Foo";        // the name create() gives
//     using QKModelKind::QKModelKind;
//   };
//
// (Classes that are only ever copied, never made by the registry, leave kDefaultName out; a
// kind without a generated base writes QKModelKind<QKModelFoo, QKAttributeLevel<Parent, kTable>>.)
//
// Base is the class above: a generated base without identity (QKBaseModelFoo), or a class
// with one (QKModelCompound, QKModelObject...), whose kind test then also answers. The level
// makes the rows' attributes after those of the classes above and finds them again in a copy;
// a copy constructor is written only where a kind copies data beside its attributes.
//
// A class that has an identity but is never made by itself (an abstract base such as
// QKModelNode, or the general settings, whose create and clone hand out the one instance)
// derives from QKModelIdentity instead and writes its factories and clone itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/QKModel.h"
#include "model/QKTypeId.h"

// Class name, type id and the kind test: the class's own id, then whatever the class above
// accepts (a generated base passes the question on to the class above it).
template <class Self, class Base>
class QKModelIdentity : public Base {
 public:
  using Base::Base;

  static std::uint32_t staticTypeId() { return qkTypeId<Self>(); }
  const char* className() const override { return Self::kClassName; }
  std::uint32_t typeId() const override { return staticTypeId(); }
  bool isKindOf(std::uint32_t typeId) const override { return typeId == staticTypeId() || Base::isKindOf(typeId); }

 protected:
  QKModelIdentity(const QKModelIdentity& source) : Base(source) {}
};

template <class Self, class Base>
class QKModelKind : public QKModelIdentity<Self, Base> {
 public:
  using QKModelIdentity<Self, Base>::QKModelIdentity;

  // A new default model, not registered with the controller.
  static std::shared_ptr<Self> create() { return own(new Self(Self::kDefaultName)); }
  // A new model copied from the source (a new runtime id), not registered.
  static std::shared_ptr<Self> createCopy(const Self& source) { return own(new Self(source)); }

  // The common clone: copy, register when asked and the source is registered, then the
  // children (cloned when deep, shared otherwise), with notification.
  std::shared_ptr<QKModel> clone(bool deep, bool registerClone) override {
    std::shared_ptr<Self> copy = Self::createCopy(static_cast<const Self&>(*this));
    if (registerClone) copy->registerCloneOf(this);
    copy->copyChildrenFrom(this->sharedFromThis(), deep, registerClone, false);
    return copy;
  }

 protected:
  QKModelKind(const QKModelKind& source) : QKModelIdentity<Self, Base>(source) {}

  // Hands a newly made model to its owning shared pointer. A constructor that throws has
  // freed its attributes already (QKModel), and new frees the object itself.
  static std::shared_ptr<Self> own(Self* model) {
    std::shared_ptr<Self> owner(model, std::default_delete<Self>(), qk::memory::Allocator<Self>());
    owner->setWeakSelf(owner);
    return owner;
  }
};
