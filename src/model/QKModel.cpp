#include "model/QKModel.h"

#include <algorithm>

#include "app/log/QKDebugLog.h"
#include "engine/base/Array.h"
#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKAttributeString.h"
#include "model/QKPackedMap.h"
#include "model/QKTypeId.h"
#include "models/QKModelAdNetwork.h"
#include "package/QKModelController.h"

// Named only for its type id: the general settings are never anybody's child.
class QKModelGeneralSettings;

namespace {

// The lists hold raw or shared pointers; both are searched by the object's address.
const void* address(const void* pointer) { return pointer; }
const void* address(const std::shared_ptr<QKModel>& pointer) { return pointer.get(); }

template <class Pointer>
bool contains(const std::vector<Pointer>& list, const void* item) {
  return std::any_of(list.begin(), list.end(), [item](const Pointer& p) { return address(p) == item; });
}

template <class Pointer>
void eraseFirst(std::vector<Pointer>& list, const void* item) {
  auto found = std::find_if(list.begin(), list.end(), [item](const Pointer& p) { return address(p) == item; });
  if (found != list.end()) list.erase(found);
}

}  // namespace

std::uint32_t QKModel::staticTypeId() { return qkTypeId<QKModel>(); }

QKModel::QKModel(const std::string& displayName) : runtimeId_(QKModelController::getInstance()->nextRuntimeId()) {
  try {
    nameAttribute_ = new QKAttributeString("Name", this);
    nameAttribute_->setValue(displayName, true);
  } catch (...) {
    deleteAttributes();  // no destructor runs for a model whose constructor failed
    throw;
  }
}

QKModel::QKModel(const QKModel& source)
    : QKMessagePackInterface(),
      runtimeId_(QKModelController::getInstance()->nextRuntimeId()),
      constructedAsCopy_(true) {
  try {
    for (QKBaseAttribute* attribute : source.attributeList_) {
      if (attribute->model() == &source) attribute->cloneInto(this);
    }
  } catch (...) {
    deleteAttributes();
    throw;
  }
  nameAttribute_ = findAttributeOfType<QKAttributeString>("Name");
}

QKModel::~QKModel() { deleteAttributes(); }

void QKModel::deleteAttributes() {
  // The model has no attributes from here on, so an attribute that detaches itself while it
  // is deleted finds nothing to remove.
  std::vector<QKBaseAttribute*> attributes = std::move(attributeList_);
  attributeList_.clear();
  nameAttribute_ = nullptr;
  for (QKBaseAttribute* attribute : attributes) delete attribute;
}

void QKModel::setId(std::uint32_t id) {
  if (id == runtimeId_) return;
  std::uint32_t oldId = runtimeId_;
  runtimeId_ = id;
  if (!QKModelController::getInstance()->changeModelId(sharedFromThis(), oldId)) runtimeId_ = oldId;
}

std::string QKModel::name() const { return nameAttribute_ ? nameAttribute_->value() : std::string(); }

void QKModel::setName(const std::string& name) {
  if (nameAttribute_) nameAttribute_->setValue(name, false);
}

// --- attribute list -------------------------------------------------------------------------

void QKModel::addAttribute(QKBaseAttribute* attribute, unsigned index) {
  if (contains(attributeList_, attribute)) return;
  if (hasAttribute(attribute->name())) {
    throw std::logic_error("QKModel::addAttribute - an attribute with the same name is already added");
  }
  auto position = index < attributeList_.size() ? attributeList_.begin() + index : attributeList_.end();
  attributeList_.insert(position, attribute);
  attribute->setModel(this);
}

void QKModel::removeAttribute(QKBaseAttribute* attribute) {
  if (!contains(attributeList_, attribute)) return;
  eraseFirst(attributeList_, attribute);
  if (attribute == nameAttribute_) nameAttribute_ = nullptr;  // the caller owns it now
  attribute->setModel(nullptr);
}

QKBaseAttribute* QKModel::findAttribute(const std::string& name) const {
  for (QKBaseAttribute* attribute : attributeList_) {
    if (attribute->name() == name) return attribute;
  }
  return nullptr;
}

int QKModel::attributeIndex(const QKBaseAttribute* attribute) const {
  auto found = std::find(attributeList_.begin(), attributeList_.end(), attribute);
  return found == attributeList_.end() ? -1 : static_cast<int>(found - attributeList_.begin());
}

QKBaseAttribute* QKModel::attributeAt(unsigned index) const {
  return index < attributeList_.size() ? attributeList_[index] : nullptr;
}

void QKModel::addReferencingAttribute(QKBaseAttribute* attribute) {
  if (!contains(referencingAttributes_, attribute)) referencingAttributes_.push_back(attribute);
}

void QKModel::removeReferencingAttribute(QKBaseAttribute* attribute) { eraseFirst(referencingAttributes_, attribute); }

// --- children and parents -------------------------------------------------------------------

const char* QKModel::linkRefusal(const QKModel* parent, const QKModel* child) {
  if (child->typeId() == qkTypeId<QKModelGeneralSettings>()) return "general settings are never a child";
  // Links are made from both sides' shared pointers; without them one side would be missing.
  if (!parent->sharedFromThis() || !child->sharedFromThis()) return "the model has no shared owner";
  // A cycle would keep its models alive for ever and make every walk over the children endless.
  if (child == parent || child->hasChild(parent, true)) {
    return "a model cannot be a child of itself or of its descendant";
  }
  return nullptr;
}

void QKModel::insertChild(std::shared_ptr<QKModel> child, unsigned index, bool silent) {
  if (!child || contains(childList_, child.get())) return;
  if (const char* refusal = linkRefusal(this, child.get())) {
    // The general settings are refused silently, as they always were.
    if (child->typeId() != qkTypeId<QKModelGeneralSettings>()) {
      debugLog("QKModel::insertChild - %s: %u cannot become a child of %u", refusal, child->id(), runtimeId_);
    }
    return;
  }
  auto position = index < childList_.size() ? childList_.begin() + index : childList_.end();
  childList_.insert(position, child);
  child->addParent(sharedFromThis(), silent);
  childAdded(child);
  if (!silent) notifyChanged();
}

void QKModel::addParent(std::shared_ptr<QKModel> parent, bool silent) {
  if (!parent) return;
  dropExpiredParents();
  if (isLiveParent(parent.get())) return;
  if (const char* refusal = linkRefusal(parent.get(), this)) {
    if (typeId() != qkTypeId<QKModelGeneralSettings>()) {
      debugLog("QKModel::addParent - %s: %u cannot become a child of %u", refusal, runtimeId_, parent->id());
    }
    return;
  }
  parentList_.push_back(parent);
  parent->addChild(sharedFromThis(), silent);
}

void QKModel::removeChild(std::shared_ptr<QKModel> child, bool silent) {
  if (!child || !contains(childList_, child.get())) return;
  eraseFirst(childList_, child.get());
  child->removeParent(sharedFromThis(), silent);
  childRemoved(child);
  if (!silent) notifyChanged();
}

void QKModel::removeParent(std::shared_ptr<QKModel> parent, bool silent) {
  dropExpiredParents();
  if (!parent || !isLiveParent(parent.get())) return;
  std::erase_if(parentList_, [&parent](const std::weak_ptr<QKModel>& link) { return link.lock() == parent; });
  parent->removeChild(sharedFromThis(), silent);
}

void QKModel::removeAllChildren(bool silent) {
  if (childList_.empty()) return;
  std::vector<std::shared_ptr<QKModel>> formerChildren = std::move(childList_);
  childList_.clear();
  std::shared_ptr<QKModel> self = sharedFromThis();
  for (const std::shared_ptr<QKModel>& child : formerChildren) child->removeParent(self, silent);
  childrenRemoved(formerChildren);
  if (!silent) notifyChanged();
}

std::size_t QKModel::childIndex(const QKModel* child) const {
  std::size_t index = 0;
  while (index < childList_.size() && childList_[index].get() != child) ++index;
  return index;
}

bool QKModel::hasChild(const QKModel* model, bool recursive) const {
  if (contains(childList_, model)) return true;
  if (!recursive) return false;
  for (const std::shared_ptr<QKModel>& child : childList_) {
    if (child->hasChild(model, true)) return true;
  }
  return false;
}

std::vector<std::shared_ptr<QKModel>> QKModel::parents() const {
  std::vector<std::shared_ptr<QKModel>> live;
  for (const std::weak_ptr<QKModel>& link : parentList_) {
    if (std::shared_ptr<QKModel> parent = link.lock()) live.push_back(std::move(parent));
  }
  return live;
}

std::shared_ptr<QKModel> QKModel::firstParent() const {
  for (const std::weak_ptr<QKModel>& link : parentList_) {
    if (std::shared_ptr<QKModel> parent = link.lock()) return parent;
  }
  return {};
}

bool QKModel::hasParent(const QKModel* model) const { return isLiveParent(model); }

std::shared_ptr<QKModelAdNetwork> QKModel::findAdNetwork(const std::string& platform,
                                                         const std::string& adNetworkId) const {
  for (const std::shared_ptr<QKModelAdNetwork>& network : childrenOfKind<QKModelAdNetwork>()) {
    if (network->adNetworkIdString() == adNetworkId && network->platformString() == platform) return network;
  }
  return {};
}

bool QKModel::isLiveParent(const QKModel* model) const {
  return std::any_of(parentList_.begin(), parentList_.end(),
                     [model](const std::weak_ptr<QKModel>& link) { return model && link.lock().get() == model; });
}

void QKModel::dropExpiredParents() {
  std::erase_if(parentList_, [](const std::weak_ptr<QKModel>& link) { return link.expired(); });
}

// --- notification ---------------------------------------------------------------------------

void QKModel::addConsumer(QKModelConsumer* consumer) {
  if (!contains(consumerList_, consumer)) consumerList_.push_back(consumer);
}

void QKModel::removeConsumer(QKModelConsumer* consumer) { eraseFirst(consumerList_, consumer); }

// Every notification walks a copy of the consumer list, so consumers may register or
// unregister consumers while they are told.

void QKModel::notifyChanged() {
  std::shared_ptr<QKModel> self = sharedFromThis();
  std::vector<QKModelConsumer*> consumers = consumerList_;
  for (QKModelConsumer* consumer : consumers) consumer->modelChanged(self);
  QKModelController::getInstance()->notifyModelChanged(self);
}

void QKModel::attributeChanged(QKBaseAttribute* attribute, int changeKind) {
  std::vector<QKModelConsumer*> consumers = consumerList_;
  for (QKModelConsumer* consumer : consumers) consumer->attributeChanged(attribute, changeKind);
  QKModelController::getInstance()->notifyAttributeChanged(attribute, changeKind);
}

void QKModel::childAdded(const std::shared_ptr<QKModel>& child) {
  std::shared_ptr<QKModel> self = sharedFromThis();
  std::vector<QKModelConsumer*> consumers = consumerList_;
  for (QKModelConsumer* consumer : consumers) consumer->childAdded(self, child);
}

void QKModel::childRemoved(const std::shared_ptr<QKModel>& child) {
  std::shared_ptr<QKModel> self = sharedFromThis();
  std::vector<QKModelConsumer*> consumers = consumerList_;
  for (QKModelConsumer* consumer : consumers) consumer->childRemoved(self, child);
}

void QKModel::childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) {
  std::shared_ptr<QKModel> self = sharedFromThis();
  std::vector<QKModelConsumer*> consumers = consumerList_;
  for (QKModelConsumer* consumer : consumers) consumer->childrenRemoved(self, children);
}

// --- cloning --------------------------------------------------------------------------------

void QKModel::copyChildrenFrom(const std::shared_ptr<QKModel>& source, bool deep, bool registerClones, bool silent) {
  if (!source) return;
  std::vector<std::shared_ptr<QKModel>> sourceChildren = source->childList_;
  for (const std::shared_ptr<QKModel>& child : sourceChildren) {
    addChild(deep ? child->clone(true, registerClones) : child, silent);
  }
}

void QKModel::registerCloneOf(const QKModel* source) {
  QKModelController* controller = QKModelController::getInstance();
  if (source && controller->getModel(source->id())) controller->addModel(sharedFromThis(), kAppend);
}

// --- pack forms -----------------------------------------------------------------------------

void QKModel::registerKeys() const {
  std::set<std::string>& names = keyNameSet();
  names.insert({"id", "Class Name"});
  if (!childList_.empty()) names.insert("children");
  for (const QKBaseAttribute* attribute : attributeList_) {
    attribute->registerKeys();
    names.insert(attribute->name());
  }
}

void QKModel::packAttributes(QKPackedMap& map) const {
  map.addUInt("id", runtimeId_);
  map.addCString("Class Name", className());
  for (const QKBaseAttribute* attribute : attributeList_) {
    QKPackedMap attributeMap(map.zone());
    attribute->pack(attributeMap);
    if (!attributeMap.isEmpty()) map.addMap(attribute->name(), attributeMap);
  }
}

void QKModel::packConnections(QKPackedMap& map) const {
  map.addUInt("id", runtimeId_);
  for (const QKBaseAttribute* attribute : attributeList_) {
    QKPackedMap connectionMap(map.zone());
    attribute->packConnections(connectionMap);
    if (!connectionMap.isEmpty()) map.addMap(attribute->name(), connectionMap);
  }
  if (childList_.empty()) return;
  std::vector<std::uint32_t> childIds;
  childIds.reserve(childList_.size());
  for (const std::shared_ptr<QKModel>& child : childList_) childIds.push_back(child->id());
  map.addUIntArray("children", childIds);
}

void QKModel::unpackAttributes(const QKPackedMap& map) {
  // A map without "id" is never handed over by the load; the largest id marks it.
  std::uint32_t id = 4294967295u;
  map.read("id", id);
  setId(id);
  for (std::size_t i = 0; i < attributeList_.size(); ++i) {
    QKBaseAttribute* attribute = attributeList_[i];
    if (const msgpack::object* entry = map.find(attribute->name())) attribute->unpack(QKPackedMap::fromObject(*entry));
  }
}

void QKModel::unpackConnections(const QKPackedMap& map) {
  for (std::size_t i = 0; i < attributeList_.size(); ++i) {
    QKBaseAttribute* attribute = attributeList_[i];
    if (const msgpack::object* entry = map.find(attribute->name())) {
      attribute->unpackConnections(QKPackedMap::fromObject(*entry));
    }
  }
  std::vector<std::uint32_t> childIds;
  if (!map.read("children", childIds)) return;
  QKModelController* controller = QKModelController::getInstance();
  for (std::uint32_t childId : childIds) {
    if (std::shared_ptr<QKModel> child = controller->getModel(childId)) addChild(std::move(child), true);
  }
}

// --- dictionary forms -----------------------------------------------------------------------

engine::__Dictionary* QKModel::dictionary() const {
  engine::__Dictionary* dictionary = engine::__Dictionary::create();
  dictionary->setObject(engine::__String::createWithFormat("%u", runtimeId_), "id");
  dictionary->setObject(engine::__String::create(className()), "className");
  for (const QKBaseAttribute* attribute : attributeList_) {
    engine::RefPtr<engine::__Dictionary> attributeDictionary = attribute->dictionary();
    if (attributeDictionary && attributeDictionary->count() > 0)
      dictionary->setObject(attributeDictionary.get(), attribute->name());
  }
  return dictionary;
}

engine::__Dictionary* QKModel::connectionsDictionary() const {
  engine::__Dictionary* dictionary = engine::__Dictionary::create();
  dictionary->setObject(engine::__String::createWithFormat("%u", runtimeId_), "id");
  for (const QKBaseAttribute* attribute : attributeList_) {
    engine::RefPtr<engine::__Dictionary> connections = attribute->connectionsDictionary();
    if (connections && connections->count() > 0) dictionary->setObject(connections.get(), attribute->name());
  }
  if (childList_.empty()) return dictionary;
  engine::__Array* childIds = engine::__Array::create();
  for (const std::shared_ptr<QKModel>& child : childList_) {
    childIds->addObject(engine::__String::createWithFormat("%u", child->id()));
  }
  dictionary->setObject(childIds, "children");
  return dictionary;
}

void QKModel::initWithDictionary(const engine::__Dictionary* dictionary) {
  if (!dictionary) return;
  // A missing "id" reads as an empty text, which gives 0.
  setId(dictionary->valueForKey("id")->uintValue());
  for (std::size_t i = 0; i < attributeList_.size(); ++i) {
    QKBaseAttribute* attribute = attributeList_[i];
    if (auto* entry = dynamic_cast<const engine::__Dictionary*>(dictionary->objectForKey(attribute->name()))) {
      attribute->initWithDictionary(*entry);
    }
  }
}

void QKModel::initConnectionsWithDictionary(const engine::__Dictionary* dictionary) {
  if (!dictionary) return;
  for (std::size_t i = 0; i < attributeList_.size(); ++i) {
    QKBaseAttribute* attribute = attributeList_[i];
    if (auto* entry = dynamic_cast<const engine::__Dictionary*>(dictionary->objectForKey(attribute->name()))) {
      attribute->initConnectionsWithDictionary(*entry);
    }
  }
  auto* childIds = dynamic_cast<const engine::__Array*>(dictionary->objectForKey("children"));
  if (!childIds) return;
  QKModelController* controller = QKModelController::getInstance();
  for (engine::Ref* element : *childIds) {
    auto* childId = dynamic_cast<const engine::__String*>(element);
    if (!childId) continue;  // not an id
    if (std::shared_ptr<QKModel> child = controller->getModel(childId->uintValue())) addChild(std::move(child), true);
  }
}
