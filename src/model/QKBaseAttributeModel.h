// The model-reference attributes: an attribute that refers to another model of kind T (T or a
// class derived from it), such as an asset's collision shape, a button's sounds or an object's
// asset. The connections pass stores the target's runtime id under "value", so references are
// resolved once every model of the package exists; the attributes pass stores nothing of them.
// While it refers to a model the attribute stands in that model's referencing attributes.
//
// A kind is declared as
//   class QKAttributeFoo : public QKAttributeKind<QKAttributeFoo, QKBaseAttributeModel<QKModelFoo>> {
//    public:
//     static constexpr char kClassName[] = "QKAttributeFoo";
//     using QKAttributeKind::QKAttributeKind;
//   };
// and a model kind's table holds one as a row qkRow<QKAttributeFoo>("Foo"), reading it with
// attr<"Foo">()->referencedModel() (typed, where QKModelFoo is complete) and setting it with
// attr<"Foo">()->setReferencedModel(model, silent).
//
// T may be incomplete where the attribute class is only declared or made: the reference is
// held as a QKModel and recognised by T's type id; the typed accessors need T complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKAttribute.h"
#include "model/QKModel.h"
#include "model/QKModelDirectory.h"
#include "model/QKPackedMap.h"
#include "model/QKTypeId.h"

template <class T>
class QKBaseAttributeModel : public QKAttribute {
 public:
  using ModelType = T;

  QKBaseAttributeModel(const std::string& name, QKModel* model) : QKAttribute(name, model, 0) {}
  // Refers to the source's target too (shared, not copied).
  QKBaseAttributeModel(const std::string& name, QKModel* model, const QKBaseAttributeModel& source)
      : QKAttribute(name, model, source) {
    replaceReference(source.reference_);
  }
  ~QKBaseAttributeModel() override { replaceReference(nullptr); }

  // The referenced model, empty when none.
  std::shared_ptr<T> referencedModel() const { return std::static_pointer_cast<T>(reference_); }
  // Refers to `model` (or to none); unless silent notifies Value. The model already referenced
  // changes nothing and notifies nothing.
  void setReferencedModel(const std::shared_ptr<T>& model, bool silent) {
    std::shared_ptr<QKModel> target = model;
    if (target == reference_) return;
    replaceReference(std::move(target));
    if (!silent) notifyChanged(kAttributeChangeValue);
  }
  std::shared_ptr<QKModel> targetModel() const override { return reference_; }
  void collectHeldModels(std::vector<const QKModel*>& held) const override {
    if (reference_) held.push_back(reference_.get());
  }
  void dropHeldModels() override { replaceReference(nullptr); }

  void registerKeys() const override {
    QKAttribute::registerKeys();
    if (reference_) keyNameSet().insert("value");
  }
  void packConnections(QKPackedMap& map) const override {
    QKAttribute::packConnections(map);
    if (reference_) map.addUInt("value", reference_->id());
  }
  // Resolves "value" (0 when absent) and refers to what it names, without notification: a map
  // without "value", an id that names no model and a model of another kind all clear the
  // reference. A "value" that is not an unsigned 32-bit number throws msgpack::type_error.
  void unpackConnections(const QKPackedMap& map) override {
    QKAttribute::unpackConnections(map);
    std::uint32_t modelId = 0;
    map.read("value", modelId);
    replaceReference(resolve(modelId));
  }
  engine::RefPtr<engine::__Dictionary> connectionsDictionary() const override {
    engine::RefPtr<engine::__Dictionary> form = QKAttribute::connectionsDictionary();
    if (reference_) form->setObject(engine::__String::createWithFormat("%u", reference_->id()), "value");
    return form;
  }
  // Unlike the connections pass, a missing or empty "value" leaves the reference as it was.
  void initConnectionsWithDictionary(const engine::__Dictionary& dictionary) override {
    QKAttribute::initConnectionsWithDictionary(dictionary);
    const engine::__String* text = dictionary.valueForKey("value");
    if (text->length() > 0) replaceReference(resolve(text->uintValue()));
  }

 protected:
  // The registered model of that runtime id when it is of kind T, else empty.
  static std::shared_ptr<QKModel> resolve(std::uint32_t modelId) {
    std::shared_ptr<QKModel> model = QKModelDirectory::current().findModel(modelId);
    if (!model || !model->isKindOf(qkTypeId<T>())) return {};
    return model;
  }
  // Leaves the old target's referencing attributes, holds `target` and joins its referencing
  // attributes; notifies nothing.
  void replaceReference(std::shared_ptr<QKModel> target) {
    if (target == reference_) return;
    if (reference_) reference_->removeReferencingAttribute(this);
    reference_ = std::move(target);
    if (reference_) reference_->addReferencingAttribute(this);
  }
  // For the kinds whose copies own their target: refers to a deep clone of the target instead,
  // registered when the target is.
  void referToCloneOfTarget() {
    if (reference_) replaceReference(reference_->cloneWithChildren());
  }

 private:
  std::shared_ptr<QKModel> reference_;  // a T
};
