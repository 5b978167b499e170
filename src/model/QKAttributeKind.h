// What every concrete attribute class writes the same way: its class name, its type id and
// the three copies. A class declares itself as
//   class QKAttributeFoo : public QKAttributeKind<QKAttributeFoo, Base> {
//    public:
//     static constexpr char kClassName[] = "QKAttributeFoo";
//     QKAttributeFoo(const std::string& name, QKModel* model);
//     QKAttributeFoo(const std::string& name, QKModel* model, const QKAttributeFoo& source);
//   };
// Template bases (value, fundamental, model reference, enumeration) are not kinds: they keep
// the identity of QKAttribute.
#pragma once

#include <cstdint>
#include <string>

#include "model/QKBaseAttribute.h"
#include "model/QKTypeId.h"

template <class Self, class Base>
class QKAttributeKind : public Base {
 public:
  using Base::Base;

  static std::uint32_t staticTypeId() { return qkTypeId<Self>(); }
  const char* className() const override { return Self::kClassName; }
  std::uint32_t typeId() const override { return staticTypeId(); }

  QKBaseAttribute* cloneAs(const std::string& name, QKModel* model) const override {
    return new Self(name, model, self());
  }
  QKBaseAttribute* cloneInto(QKModel* model) const override { return new Self(this->name(), model, self()); }
  QKBaseAttribute* cloneWithName(const std::string& name) const override {
    return new Self(name, this->model(), self());
  }

 private:
  const Self& self() const { return static_cast<const Self&>(*this); }
};
