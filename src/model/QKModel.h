// The base of every object of the project data model: a runtime id, the "Name" attribute,
// ordered named attributes, weak parents, shared children, observers and change notification.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/QKBaseAttribute.h"
#include "model/QKMessagePackInterface.h"
#include "model/QKModelConsumer.h"
#include "model/QKModelMemory.h"

class QKAttributeString;

namespace engine {
class __Dictionary;
}

class QKModel : public QKMessagePackInterface {
 public:
  static constexpr char kClassName[] = "QKModel";
  // An index past every list: append.
  static constexpr unsigned kAppend = static_cast<unsigned>(-1);
  static std::uint32_t staticTypeId();
  QK_POOLED_OBJECT

  // Takes a new runtime id from the controller and makes the "Name" attribute.
  explicit QKModel(const std::string& displayName);
  // Takes a new runtime id and copies the source's attributes, in order; nothing else.
  QKModel(const QKModel& source);
  QKModel& operator=(const QKModel&) = delete;

  // QKMessagePackInterface; a model's two passes are packAttributes and packConnections.
  void registerKeys() const override;
  void pack(QKPackedMap& map) const final { packAttributes(map); }
  void unpack(const QKPackedMap& map) final { unpackAttributes(map); }
  void packConnections(QKPackedMap& map) const override;
  void unpackConnections(const QKPackedMap& map) override;
  virtual void packAttributes(QKPackedMap& map) const;
  virtual void unpackAttributes(const QKPackedMap& map);

  virtual const char* className() const { return kClassName; }
  virtual std::uint32_t typeId() const { return staticTypeId(); }
  ~QKModel() override;
  // The dictionary forms of the two passes: texts for key ids, "%u" texts for ids. The
  // readers take what is present; the writers return a new autoreleased dictionary.
  virtual void initWithDictionary(const engine::__Dictionary* dictionary);
  virtual void initConnectionsWithDictionary(const engine::__Dictionary* dictionary);
  virtual engine::__Dictionary* dictionary() const;
  virtual engine::__Dictionary* connectionsDictionary() const;
  // A copy of the attribute list; the attributes stay owned by the model.
  virtual std::vector<QKBaseAttribute*> attributes() const { return attributeList_; }
  virtual std::size_t attributesCount() const { return attributeList_.size(); }
  // Tells the consumers, then the model directory (the controller).
  virtual void attributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind);
  // Adds the source's children to this model: their clones when deep, else the same models.
  virtual void copyChildrenFrom(const std::shared_ptr<QKModel>& source, bool deep, bool registerClones, bool silent);
  // A new model of the same class (see QKModelKind for the common algorithm).
  virtual std::shared_ptr<QKModel> clone(bool deep, bool registerClone) = 0;
  // True for the class's own type id and that of every class above it with an identity.
  virtual bool isKindOf(std::uint32_t typeId) const { return typeId == staticTypeId(); }
  // False for the one model that is never anybody's child (the general settings); a link
  // that would make it one is refused without a word.
  virtual bool mayBeChild() const { return true; }
  virtual void childAdded(const std::shared_ptr<QKModel>& child);
  virtual void childRemoved(const std::shared_ptr<QKModel>& child);
  virtual void childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children);
  // Appends every model this model holds by shared pointer, once per pointer: its children,
  // what its attributes hold, and what a kind keeps of its own (the lists of some of its
  // children, caches, models it owns), which that kind adds in its override. The release of
  // a model graph (QKModelRelease.h) counts these holds against each model's owners to learn
  // who else holds it: a hold left out only keeps the loops through it alive, but a model
  // listed without being held would pass for one that nothing else holds.
  virtual void collectHeldModels(std::vector<const QKModel*>& held) const;

  // Identity.
  void setWeakSelf(const std::shared_ptr<QKModel>& self) { weakSelf_ = self; }
  // The shared pointer that owns the model; empty before setWeakSelf and once it expired.
  std::shared_ptr<QKModel> sharedFromThis() const { return weakSelf_.lock(); }
  // How many shared pointers own the model: 0 before setWeakSelf and once it expired.
  long ownerCount() const { return weakSelf_.use_count(); }
  std::uint32_t id() const { return runtimeId_; }
  // Re-keys a registered model in the model directory; refused (the id stays) when another
  // registered model holds the new id.
  void setId(std::uint32_t id);
  std::string name() const;
  void setName(const std::string& name);

  // Attribute list. addAttribute adopts the attribute; removeAttribute hands it back to the caller.
  void addAttribute(QKBaseAttribute* attribute, unsigned index);
  void removeAttribute(QKBaseAttribute* attribute);
  QKBaseAttribute* findAttribute(const std::string& name) const;
  bool hasAttribute(const std::string& name) const { return findAttribute(name) != nullptr; }
  int attributeIndex(const QKBaseAttribute* attribute) const;
  QKBaseAttribute* attributeAt(unsigned index) const;
  // The attribute of that name when its exact class is A, else null.
  template <class A>
  A* findAttributeOfType(const std::string& name) const;

  // Model-reference attributes that currently refer to this model.
  void addReferencingAttribute(QKBaseAttribute* attribute);
  void removeReferencingAttribute(QKBaseAttribute* attribute);
  const std::vector<QKBaseAttribute*>& referencingAttributes() const { return referencingAttributes_; }

  // Children and parents. Both sides of a link are made and dropped together, whichever side
  // starts. `silent` suppresses only the model-changed notification.
  void addChild(std::shared_ptr<QKModel> child, bool silent) { insertChild(std::move(child), kAppend, silent); }
  void insertChild(std::shared_ptr<QKModel> child, unsigned index, bool silent);
  void removeChild(std::shared_ptr<QKModel> child, bool silent);
  void removeAllChildren(bool silent);
  void addParent(std::shared_ptr<QKModel> parent, bool silent);
  void removeParent(std::shared_ptr<QKModel> parent, bool silent);
  const std::vector<std::shared_ptr<QKModel>>& children() const { return childList_; }
  // The child's position; the number of children when it is not one.
  std::size_t childIndex(const QKModel* child) const;
  // With recursive set, also every descendant: own children first, then each child's descendants.
  bool hasChild(const QKModel* model, bool recursive) const;
  std::vector<std::shared_ptr<QKModel>> parents() const;
  std::shared_ptr<QKModel> firstParent() const;
  bool hasParent(const QKModel* model) const;
  // Calls visit(parent) for each live parent, in parent-link order, without copying the list.
  // The visit must not change this model's parents.
  template <class Visit>
  void forEachParent(Visit&& visit) const {
    for (const std::weak_ptr<QKModel>& link : parentList_) {
      if (std::shared_ptr<QKModel> parent = link.lock()) visit(*parent);
    }
  }

  // Typed child and parent queries.
  // The children of kind T (T or derived from it), in child order.
  template <class T>
  std::vector<std::shared_ptr<T>> childrenOfKind() const;
  // The first live parent, in parent-link order, whose exact class is T; empty when none.
  template <class T>
  std::shared_ptr<T> firstParentOfType() const;

  // Lets go of every model the attributes hold (the model references), telling no one: only
  // for a model that nothing reaches any more, whose references would keep a loop alive.
  void dropAttributeHolds();

  // Observers.
  void addConsumer(QKModelConsumer* consumer);
  void removeConsumer(QKModelConsumer* consumer);
  // Tells the consumers, then the controller, that the model changed.
  void notifyChanged();

  // Cloning.
  // Registers this model when the source's runtime id is registered with the controller.
  void registerCloneOf(const QKModel* source);
  std::shared_ptr<QKModel> cloneModel(bool deep, bool registerClone) { return clone(deep, registerClone); }
  std::shared_ptr<QKModel> cloneWithChildren() { return clone(true, true); }

 protected:
  // Room for `more` attributes beside those in the list, for the levels that make a known number.
  void reserveAttributes(std::size_t more) { attributeList_.reserve(attributeList_.size() + more); }

 private:
  // Why a link between this parent and `child` must not be made, or null when it may.
  static const char* linkRefusal(const QKModel* parent, const QKModel* child);
  void deleteAttributes();
  bool isLiveParent(const QKModel* model) const;
  void dropExpiredParents();

  std::weak_ptr<QKModel> weakSelf_;
  QKAttributeString* nameAttribute_ = nullptr;  // owned through attributeList_
  std::uint32_t runtimeId_ = 0;
  std::vector<QKBaseAttribute*> attributeList_;  // owning; names are unique
  std::vector<std::weak_ptr<QKModel>> parentList_;
  std::vector<QKBaseAttribute*> referencingAttributes_;  // not owning
  std::vector<std::shared_ptr<QKModel>> childList_;
  std::vector<QKModelConsumer*> consumerList_;  // not owning
};

// The same object as a T when it is of kind T (T or a class derived from it), else empty.
template <class T>
std::shared_ptr<T> modelCast(const std::shared_ptr<QKModel>& model) {
  if (!model || !model->isKindOf(T::staticTypeId())) return {};
  return std::static_pointer_cast<T>(model);
}

// The same object as a T when its exact class is T, else empty.
template <class T>
std::shared_ptr<T> modelCastExact(const std::shared_ptr<QKModel>& model) {
  if (!model || model->typeId() != T::staticTypeId()) return {};
  return std::static_pointer_cast<T>(model);
}

// The model's children of kind T, in child order (the free form of QKModel::childrenOfKind).
template <class T>
std::vector<std::shared_ptr<T>> collectChildrenOfKind(const QKModel& model) {
  return model.childrenOfKind<T>();
}

// The model's children whose exact class is T, in child order.
template <class T>
std::vector<std::shared_ptr<T>> childrenCastExact(const QKModel& model) {
  std::vector<std::shared_ptr<T>> found;
  for (const std::shared_ptr<QKModel>& child : model.children()) {
    if (std::shared_ptr<T> typed = modelCastExact<T>(child)) found.push_back(std::move(typed));
  }
  return found;
}

// The model's first child whose exact class is T, or null.
template <class T>
std::shared_ptr<T> firstChildCastExact(const QKModel& model) {
  for (const std::shared_ptr<QKModel>& child : model.children()) {
    if (std::shared_ptr<T> typed = modelCastExact<T>(child)) return typed;
  }
  return {};
}

template <class T>
std::vector<std::shared_ptr<T>> QKModel::childrenOfKind() const {
  std::vector<std::shared_ptr<T>> found;
  for (const std::shared_ptr<QKModel>& child : childList_) {
    if (std::shared_ptr<T> typed = modelCast<T>(child)) found.push_back(std::move(typed));
  }
  return found;
}

template <class T>
std::shared_ptr<T> QKModel::firstParentOfType() const {
  for (const std::weak_ptr<QKModel>& link : parentList_) {
    if (std::shared_ptr<T> parent = modelCastExact<T>(link.lock())) return parent;
  }
  return {};
}

template <class A>
A* QKModel::findAttributeOfType(const std::string& name) const {
  QKBaseAttribute* attribute = findAttribute(name);
  if (!attribute || attribute->typeId() != A::staticTypeId()) return nullptr;
  return static_cast<A*>(attribute);
}
