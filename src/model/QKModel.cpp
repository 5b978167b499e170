// The model and the base of its attributes. The two keep each other's links (a model lists
// its attributes; each attribute names its model, reports to it and packs its connections by
// model id), so both sides of every link are written here, in one unit.
#include "model/QKModel.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "base/QKDebugLog.h"
#include "engine/base/Array.h"
#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKAttributeString.h"
#include "model/QKModelDirectory.h"
#include "model/QKPackedMap.h"
#include "model/QKTypeId.h"

namespace {

// The lists hold raw or shared pointers; both are searched by the object's address.
const void* address(const void* pointer) { return pointer; }
// Overloads let the two searches below serve raw and shared lists alike; the address is only
// compared, never read through.
const void* address(const std::shared_ptr<QKModel>& pointer) { return pointer.get(); }

template <class Pointer>
bool contains(const std::vector<Pointer>& list, const void* item) {
  return std::any_of(list.begin(), list.end(), [item](const Pointer& p) { return address(p) == item; });
}

template <class Pointer>
void eraseFirst(std::vector<Pointer>& list, const void* item) {
  // At most one entry goes, and an absent item leaves the list as it was, so callers may remove
  // without looking first.
  auto found = std::find_if(list.begin(), list.end(), [item](const Pointer& p) { return address(p) == item; });
  if (found != list.end()) list.erase(found);
}

}  // namespace

std::uint32_t QKModel::staticTypeId() { return qkTypeId<QKModel>(); }

QKModel::QKModel(const std::string& displayName) : runtimeId_(QKModelDirectory::drawRuntimeId()) {
  try {
    // The attribute lists itself here through its base constructor (setModel, then addAttribute),
    // so the model's list owns it and nothing more has to add it. The model has no shared owner
    // yet, so joinListingModel notifies nobody.
    nameAttribute_ = new QKAttributeString("Name", this);
    nameAttribute_->setValue(displayName, true);
  } catch (...) {
    deleteAttributes();  // no destructor runs for a model whose constructor failed
    throw;
  }
}

// Copies the attributes only, under a newly drawn runtime id. Children, parents, consumers and the
// attributes that refer to the source stay behind; copyChildrenFrom brings the children over as a
// separate step, once the copy has the shared owner that linkRefusal asks for.
QKModel::QKModel(const QKModel& source) : QKMessagePackInterface(), runtimeId_(QKModelDirectory::drawRuntimeId()) {
  try {
    attributeList_.reserve(source.attributeList_.size());
    for (QKBaseAttribute* attribute : source.attributeList_) {
      if (attribute->model() == &source) attribute->cloneInto(this);
    }
  } catch (...) {
    deleteAttributes();
    throw;
  }
  // The source's pointer names an attribute of the other model, so the copy's own is looked up
  // among the attributes just made.
  nameAttribute_ = findAttributeOfType<QKAttributeString>("Name");
}

QKModel::~QKModel() { deleteAttributes(); }

void QKModel::deleteAttributes() {
  // The model has no attributes from here on, so an attribute that detaches itself while it
  // is deleted finds nothing to remove.
  std::vector<QKBaseAttribute*> attributes = std::move(attributeList_);
  // A moved-from vector is valid but need not be empty, so it is cleared to make certain of it.
  attributeList_.clear();
  nameAttribute_ = nullptr;
  for (QKBaseAttribute* attribute : attributes) delete attribute;
}

void QKModel::setId(std::uint32_t id) {
  if (id == runtimeId_) return;
  std::uint32_t oldId = runtimeId_;
  runtimeId_ = id;
  // The id is changed before the directory is asked, and a false answer puts the old one back, so
  // a refused change leaves the model under its former id.
  if (!QKModelDirectory::current().rekeyModel(sharedFromThis(), oldId)) runtimeId_ = oldId;
}

// After removeAttribute has taken the name attribute away the name reads as empty, and setName
// does nothing.
std::string QKModel::name() const { return nameAttribute_ ? nameAttribute_->value() : std::string(); }

void QKModel::setName(const std::string& name) {
  if (nameAttribute_) nameAttribute_->setValue(name, false);
}

// --- attribute list -------------------------------------------------------------------------

void QKModel::addAttribute(QKBaseAttribute* attribute, unsigned index) {
  // Every attribute of every loaded model comes through here: one pass over the list finds
  // both the attribute itself (already listed: nothing to do) and another of its name.
  const std::string& name = attribute->name();
  bool nameTaken = false;
  for (const QKBaseAttribute* listed : attributeList_) {
    if (listed == attribute) return;
    nameTaken = nameTaken || listed->name() == name;
  }
  // The refusal comes before the insertion, so a throw leaves the list as it was.
  if (nameTaken) {
    throw std::logic_error("QKModel::addAttribute - an attribute with the same name is already added");
  }
  // An index at or past the end appends: in a list of 3, index 1 puts the attribute second, while
  // 3 or more puts it last.
  auto position = index < attributeList_.size() ? attributeList_.begin() + index : attributeList_.end();
  attributeList_.insert(position, attribute);
  // Points the attribute here without coming back through this function: that second pass
  // over the list was about a third of the making of the general settings.
  attribute->joinListingModel(this);
}

// Can be entered from either side. The entry is erased before setModel(nullptr), because
// leaveListingModel calls back into this method; the second call finds nothing listed and returns.
// The attribute is not deleted: whoever removes it has to.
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

// The list holds raw pointers and owns nothing, so an attribute has to leave it before it is
// deleted, as QKBaseAttributeModel does in its destructor. A repeated entry is ignored, so one
// removal is enough.
void QKModel::addReferencingAttribute(QKBaseAttribute* attribute) {
  if (!contains(referencingAttributes_, attribute)) referencingAttributes_.push_back(attribute);
}

void QKModel::removeReferencingAttribute(QKBaseAttribute* attribute) { eraseFirst(referencingAttributes_, attribute); }

// --- children and parents -------------------------------------------------------------------

const char* QKModel::linkRefusal(const QKModel* parent, const QKModel* child) {
  // The answer is the reason as text for the log, or null when the link is allowed. insertChild
  // and addParent both ask here, so a link meets the same rules from whichever side it is started.
  if (!child->mayBeChild()) return "general settings are never a child";
  // Links are made from both sides' shared pointers; without them one side would be missing.
  if (!parent->sharedFromThis() || !child->sharedFromThis()) return "the model has no shared owner";
  // A cycle would keep its models alive for ever and make every walk over the children endless.
  if (child == parent || child->hasChild(parent, true)) {
    // With A holding B and B holding C, putting A under C is refused, because A already reaches C.
    return "a model cannot be a child of itself or of its descendant";
  }
  return nullptr;
}

// Links both sides, whichever starts. The child enters the list before addParent is called, so the
// call that comes back from there finds it listed and returns. This keeps childAdded to one call
// for each link.
void QKModel::insertChild(std::shared_ptr<QKModel> child, unsigned index, bool silent) {
  if (!child || contains(childList_, child.get())) return;
  if (const char* refusal = linkRefusal(this, child.get())) {
    // The general settings are refused silently, as they always were.
    if (child->mayBeChild()) {
      debugLog("QKModel::insertChild - %s: %u cannot become a child of %u", refusal, child->id(), runtimeId_);
    }
    return;
  }
  auto position = index < childList_.size() ? childList_.begin() + index : childList_.end();
  childList_.insert(position, child);
  child->addParent(sharedFromThis(), silent);
  // Consumers hear of the child even when silent is set; silent only holds back notifyChanged,
  // which also reaches the directory.
  childAdded(child);
  if (!silent) notifyChanged();
}

void QKModel::addParent(std::shared_ptr<QKModel> parent, bool silent) {
  if (!parent) return;
  // Parents are weak links, and a parent that has died leaves an empty entry behind. Adding and
  // removing sweep such entries out; the const walks below step over them.
  dropExpiredParents();
  if (isLiveParent(parent.get())) return;
  if (const char* refusal = linkRefusal(parent.get(), this)) {
    if (mayBeChild()) {
      debugLog("QKModel::addParent - %s: %u cannot become a child of %u", refusal, runtimeId_, parent->id());
    }
    return;
  }
  // Recorded before the parent is called, so that the addParent call coming back from insertChild
  // finds a live parent and ends there.
  parentList_.push_back(parent);
  parent->addChild(sharedFromThis(), silent);
}

// The child is taken by value on purpose: the list may have been its last owner, and this copy
// keeps it alive through removeParent and the notifications after it.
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
  // The link goes before the parent is called, so the call that comes back from removeChild finds
  // no such parent and returns.
  std::erase_if(parentList_, [&parent](const std::weak_ptr<QKModel>& link) { return link.lock() == parent; });
  parent->removeChild(sharedFromThis(), silent);
}

void QKModel::removeAllChildren(bool silent) {
  if (childList_.empty()) return;
  std::vector<std::shared_ptr<QKModel>> formerChildren = std::move(childList_);
  // The list has to be empty before the children are told: each removeParent calls removeChild on
  // this model, which then finds nothing and sends no childRemoved. Three children thus give one
  // childrenRemoved and no childRemoved. The local vector keeps them alive until that is sent.
  childList_.clear();
  std::shared_ptr<QKModel> self = sharedFromThis();
  for (const std::shared_ptr<QKModel>& child : formerChildren) child->removeParent(self, silent);
  childrenRemoved(formerChildren);
  if (!silent) notifyChanged();
}

// An absent child gives the size of the list, not -1 as attributeIndex does, so the result must be
// compared with the size before it is used as an index.
std::size_t QKModel::childIndex(const QKModel* child) const {
  std::size_t index = 0;
  while (index < childList_.size() && childList_[index].get() != child) ++index;
  return index;
}

// Looks through the model's own children first, then descends into each of them. The descent ends
// because linkRefusal lets no cycle of children arise, and linkRefusal itself relies on this walk.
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
    // The locked pointers are handed out as owners, so a parent in the result stays alive while
    // the caller keeps the vector.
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

bool QKModel::isLiveParent(const QKModel* model) const {
  // An expired link locks to null, so without the test of model a null argument would match a dead
  // parent.
  return std::any_of(parentList_.begin(), parentList_.end(),
                     [model](const std::weak_ptr<QKModel>& link) { return model && link.lock().get() == model; });
}

void QKModel::dropExpiredParents() {
  std::erase_if(parentList_, [](const std::weak_ptr<QKModel>& link) { return link.expired(); });
}

// Gathers what this model keeps alive: its children and whatever its attributes hold, such as the
// target of a model reference. A model held in two ways is listed twice. Parents are left out,
// since weak links keep nothing alive.
void QKModel::collectHeldModels(std::vector<const QKModel*>& held) const {
  for (const std::shared_ptr<QKModel>& child : childList_) held.push_back(child.get());
  for (const QKBaseAttribute* attribute : attributeList_) attribute->collectHeldModels(held);
}

// Releases the attributes' targets but not the children. Two models whose attributes refer to each
// other would keep one another alive, as linkRefusal looks at child links only; dropping these
// holds breaks such a ring.
void QKModel::dropAttributeHolds() {
  for (QKBaseAttribute* attribute : attributeList_) attribute->dropHeldModels();
}

// --- notification ---------------------------------------------------------------------------

void QKModel::addConsumer(QKModelConsumer* consumer) {
  // Consumers are raw pointers that the model does not own, so each has to be removed before it is
  // deleted. Adding one twice still gives it a single call for each notification.
  if (!contains(consumerList_, consumer)) consumerList_.push_back(consumer);
}

void QKModel::removeConsumer(QKModelConsumer* consumer) { eraseFirst(consumerList_, consumer); }

// Every notification walks a copy of the consumer list, so consumers may register or
// unregister consumers while they are told.

void QKModel::notifyChanged() {
  // Holding a shared pointer keeps the model alive to the end of the walk, even if a consumer
  // releases the last other owner.
  std::shared_ptr<QKModel> self = sharedFromThis();
  std::vector<QKModelConsumer*> consumers = consumerList_;
  for (QKModelConsumer* consumer : consumers) consumer->modelChanged(self);
  // The directory is told after the model's own consumers, here and in attributeChanged. The three
  // child notifications below do not reach it; insertChild and its counterparts call notifyChanged
  // for that.
  QKModelDirectory::current().modelDidChange(self);
}

void QKModel::attributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) {
  std::vector<QKModelConsumer*> consumers = consumerList_;
  for (QKModelConsumer* consumer : consumers) consumer->attributeChanged(attribute, changeKind);
  QKModelDirectory::current().attributeDidChange(attribute, changeKind);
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
  // The list is copied because consumers are told during the adds and may change the source's
  // children meanwhile.
  std::vector<std::shared_ptr<QKModel>> sourceChildren = source->childList_;
  for (const std::shared_ptr<QKModel>& child : sourceChildren) {
    // Without deep the very same children are added, so each then has both models as parents; with
    // deep this model gets clones and the source's children keep their parents.
    addChild(deep ? child->clone(true, registerClones) : child, silent);
  }
}

void QKModel::registerCloneOf(const QKModel* source) {
  QKModelDirectory& directory = QKModelDirectory::current();
  // A clone enters the directory only if a model is registered under the source's id, so cloning
  // an unregistered model leaves the clone unregistered too.
  if (source && directory.findModel(source->id())) directory.registerModel(sharedFromThis(), kAppend);
}

// --- pack forms -----------------------------------------------------------------------------

void QKModel::registerKeys() const {
  // The pack writers look names up with keyIdFor, which throws for a name the table lacks. A key
  // that the pack methods below come to write therefore has to be added here or in the attribute's
  // own registerKeys.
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
    // Built in the zone of the outer map, so that its data lasts as long as the map it is added
    // to.
    QKPackedMap attributeMap(map.zone());
    attribute->pack(attributeMap);
    // An attribute that wrote nothing gets no entry, and unpackAttributes then leaves its value
    // alone.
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
  // No "children" key is written for an empty list, under the same condition as in registerKeys.
  if (childList_.empty()) return;
  std::vector<std::uint32_t> childIds;
  childIds.reserve(childList_.size());
  // Only ids are stored, in list order; unpackConnections appends in that order, so the children
  // come back in the same sequence.
  for (const std::shared_ptr<QKModel>& child : childList_) childIds.push_back(child->id());
  map.addUIntArray("children", childIds);
}

void QKModel::unpackAttributes(const QKPackedMap& map) {
  // A map without "id" is never handed over by the load; the largest id marks it.
  std::uint32_t id = 4294967295u;
  map.read("id", id);
  setId(id);
  // The index is checked against the current size on each round, so the loop stays valid if
  // unpacking an attribute changes the list, where an iterator would not.
  for (std::size_t i = 0; i < attributeList_.size(); ++i) {
    QKBaseAttribute* attribute = attributeList_[i];
    if (const msgpack::object* entry = map.find(attribute->name())) {
      // The name is cleared only after the loop, so when an unpack throws it still points to the
      // attribute that was being read.
      setUnpackingAttributeName(&attribute->name());
      attribute->unpack(QKPackedMap::fromObject(*entry));
    }
  }
  setUnpackingAttributeName(nullptr);
}

void QKModel::unpackConnections(const QKPackedMap& map) {
  for (std::size_t i = 0; i < attributeList_.size(); ++i) {
    QKBaseAttribute* attribute = attributeList_[i];
    if (const msgpack::object* entry = map.find(attribute->name())) {
      setUnpackingAttributeName(&attribute->name());
      attribute->unpackConnections(QKPackedMap::fromObject(*entry));
    }
  }
  setUnpackingAttributeName(nullptr);
  std::vector<std::uint32_t> childIds;
  // Children come after the attributes' connections; a map without the key adds none and removes
  // none.
  if (!map.read("children", childIds)) return;
  QKModelDirectory& directory = QKModelDirectory::current();
  for (std::uint32_t childId : childIds) {
    // Ids that name no registered model are skipped and repeats are ignored by insertChild: 5, 9,
    // 5 with 9 unknown links one child. The links are silent, so notifyChanged is not sent.
    if (std::shared_ptr<QKModel> child = directory.findModel(childId)) addChild(std::move(child), true);
  }
}

// --- dictionary forms -----------------------------------------------------------------------

engine::__Dictionary* QKModel::dictionary() const {
  engine::__Dictionary* dictionary = engine::__Dictionary::create();
  dictionary->setObject(engine::__String::createWithFormat("%u", runtimeId_), "id");
  // The key differs between the forms: "className" here, "Class Name" in the pack.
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
    // Ids are stored as text, and initConnectionsWithDictionary accepts only text elements, so the
    // two have to change together.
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
    // A missing entry, or one that is not a dictionary, casts to null, and the attribute keeps its
    // present value.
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
  QKModelDirectory& directory = QKModelDirectory::current();
  for (engine::Ref* element : *childIds) {
    auto* childId = dynamic_cast<const engine::__String*>(element);
    if (!childId) continue;  // not an id
    if (std::shared_ptr<QKModel> child = directory.findModel(childId->uintValue())) addChild(std::move(child), true);
  }
}

// --- the attribute base -----------------------------------------------------------------

std::uint32_t QKBaseAttribute::staticTypeId() { return qkTypeId<QKBaseAttribute>(); }

QKBaseAttribute::QKBaseAttribute(const std::string& name, QKModel* model, std::int32_t flags)
    : name_(name), flags_(flags) {
  // Joining the model is part of construction, so a name already taken there throws out of the
  // constructor. Only the base part exists at this point: a consumer told of the attachment cannot
  // use anything a derived class adds.
  setModel(model);
}

QKBaseAttribute::QKBaseAttribute(const std::string& name, QKModel* model, const QKBaseAttribute& source)
    : QKBaseAttribute(name, model, source.flags_) {
  if (source.connectionKind_ != connectionKind_) {
    disconnectAll(true);
    connectionKind_ = source.connectionKind_;
  }
  // Has to be set before the connections are copied below: connect on a single-connection port
  // drops the earlier link each time, so only the last would remain.
  multiConnection_ = source.multiConnection_;
  overrideAllowed_ = source.overrideAllowed_;
  bool sourceOverridden = source.overrideAllowed_ && source.overridden_;
  // An overridden flag counts only where overriding is allowed; a source that has the flag without
  // the permission gives a copy that is not overridden.
  if (overrideAllowed_ && overridden_ != sourceOverridden) {
    overridden_ = sourceOverridden;
    notifyChanged(kAttributeChangeOverridden);
  }
  // The copy joins the source's ports, but never takes a connection away from a
  // single-connection port: those stay with the source.
  for (QKBaseAttribute* other : source.connections_) {
    // The test also keeps this loop valid. A single-connection port would first drop its link to
    // the source, which erases an entry from source.connections_ while it is being walked.
    if (other->multiConnection_) connect(other, true);
  }
}

QKBaseAttribute::~QKBaseAttribute() {
  // Connections go first, while model_ is still set, so that both ends can report the change to
  // their models. Leaving the model's list afterwards keeps the model from deleting this attribute
  // a second time.
  disconnectAll(false);
  if (model_) model_->removeAttribute(this);
}

void QKBaseAttribute::setName(const std::string& name, bool silent) {
  if (name == name_) return;
  // Names have to stay unique within a model, because packs and dictionaries store an attribute's
  // values under its name.
  if (model_ && model_->hasAttribute(name)) {
    throw std::logic_error("QKBaseAttribute::setName - an attribute with the same name is already added to the model");
  }
  name_ = name;
  if (!silent) notifyChanged(kAttributeChangeValue);
}

void QKBaseAttribute::setModel(QKModel* model) {
  if (model == model_) return;
  leaveListingModel();
  // The model lists the attribute and then points it at itself (joinListingModel). When it
  // refuses the name, the attribute stays detached rather than pointing at a model that does
  // not list it.
  if (model) model->addAttribute(this, QKModel::kAppend);
}

void QKBaseAttribute::leaveListingModel() {
  QKModel* oldModel = model_;
  if (!oldModel) return;
  // Sent before model_ is cleared, since notifyChanged goes through it. A model without a shared
  // owner, as during its construction, gets no such notice.
  if (oldModel->sharedFromThis()) notifyChanged(kAttributeChangeDetached);
  // Cleared before removeAttribute, whose setModel(nullptr) then sees no change and returns
  // instead of starting over.
  model_ = nullptr;
  oldModel->removeAttribute(this);
}

void QKBaseAttribute::joinListingModel(QKModel* model) {
  if (model == model_) return;
  leaveListingModel();
  // Set before the notice, so that the attachment is reported to the new model and not to the
  // former one.
  model_ = model;
  if (model->sharedFromThis()) notifyChanged(kAttributeChangeAttached);
}

void QKBaseAttribute::setConnectionKind(QKConnectionKind kind, bool silent) {
  if (kind == connectionKind_) return;
  // A link needs two different kinds, neither of them none, so the present links might not suit
  // the new kind. They are dropped while the old kind still stands.
  disconnectAll(silent);
  connectionKind_ = kind;
}

void QKBaseAttribute::connect(QKBaseAttribute* other, bool silent) {
  if (!other || connectionKind_ == kConnectionNone || other->connectionKind_ == kConnectionNone ||
      connectionKind_ == other->connectionKind_ || isConnectedTo(other)) {
    return;
  }
  // A single-connection port replaces its link. The drop is silent at both ends even when silent
  // is false; only the new link is notified.
  if (!multiConnection_) disconnectAll(true);
  // Recorded before the other side is called. A.connect(B) lists B, then B.connect(A) lists A and
  // calls A again, where isConnectedTo ends the exchange. The other port applies its own
  // single-connection rule on the way.
  connections_.push_back(other);
  other->connect(this, silent);
  if (!silent) notifyChanged(kAttributeChangeConnections);
}

void QKBaseAttribute::disconnect(QKBaseAttribute* other, bool silent) {
  if (!isConnectedTo(other)) return;
  // Erased before the other side is called, so that its call back finds no link and returns.
  eraseConnection(other);
  other->disconnect(this, silent);
  if (!silent) notifyChanged(kAttributeChangeConnections);
}

void QKBaseAttribute::disconnectAll(bool silent) {
  std::vector<QKBaseAttribute*> former = std::move(connections_);
  connections_.clear();
  if (former.empty()) return;
  // The other ends are edited directly, since this side's list is already empty. With three links,
  // each of the three other ports notifies once and this one notifies once for all.
  for (QKBaseAttribute* other : former) {
    other->eraseConnection(this);
    if (!silent) other->notifyChanged(kAttributeChangeConnections);
  }
  if (!silent) notifyChanged(kAttributeChangeConnections);
}

bool QKBaseAttribute::isConnectedTo(const QKBaseAttribute* other) const {
  return std::find(connections_.begin(), connections_.end(), other) != connections_.end();
}

void QKBaseAttribute::eraseConnection(const QKBaseAttribute* other) {
  auto found = std::find(connections_.begin(), connections_.end(), other);
  if (found != connections_.end()) connections_.erase(found);
}

void QKBaseAttribute::notifyChanged(QKAttributeChange changeKind) {
  // An attribute without a model changes silently, as nobody could be told.
  if (model_) model_->attributeChanged(this, changeKind);
}

std::vector<QKAnimationCurve*> QKBaseAttribute::animationCurves(int) const { return {}; }

void QKBaseAttribute::addAnimationCurve(const std::vector<QKAnimationCurve*>&, int) {}

std::string QKBaseAttribute::makeLinkedAttributeName(const QKModel* model, const std::string& suffix) {
  // The largest 32-bit id, 4294967295, takes ten digits and a terminator, so it fits. Id 17 with
  // the suffix "Speed" gives "qk_17_Speed", which linkedModel takes apart again.
  char id[16];
  std::snprintf(id, sizeof id, "%u", model->id());
  return "qk_" + std::string(id) + "_" + suffix;
}

std::shared_ptr<QKModel> QKBaseAttribute::linkedModel() const {
  // For "qk_17_Speed" the first underscore is at 2, the id runs from 3 up to the underscore at 5,
  // and model 17 is looked up. Without a second underscore the rest of the name is read as the id.
  std::size_t firstUnderscore = name_.find('_');
  if (name_.size() <= 2 || firstUnderscore != 2 || name_.compare(0, 2, "qk") != 0) return {};
  std::size_t idStart = firstUnderscore + 1;
  std::size_t idEnd = name_.find('_', idStart);
  // Read the way a formatted stream extraction does; no number gives 0.
  std::istringstream stream(name_.substr(idStart, idEnd == std::string::npos ? std::string::npos : idEnd - idStart));
  unsigned id = 0;
  stream >> id;
  return QKModelDirectory::current().findModel(id);
}

void QKBaseAttribute::registerKeys() const {
  std::set<std::string>& names = keyNameSet();
  names.insert("overridden");
  if (connectionKind_ == kConnectionOutput && !connections_.empty()) {
    // packConnections writes only the two lists; the other two names belong to the
    // single-connection form, which unpackConnections still reads.
    names.insert({"connectedModelId", "attributeName", "connectedModels", "connectedAttributes"});
  }
}

void QKBaseAttribute::pack(QKPackedMap& map) const { map.addBool("overridden", overridden_); }

void QKBaseAttribute::unpack(const QKPackedMap& map) { map.read("overridden", overridden_); }

void QKBaseAttribute::packConnections(QKPackedMap& map) const {
  if (connectionKind_ != kConnectionOutput) return;
  std::vector<std::uint32_t> modelIds;
  std::vector<std::string> attributeNames;
  for (const QKBaseAttribute* other : connections_) {
    // A port without a model has no id to store. It is left out of both lists together, so that
    // entry i of one still belongs to entry i of the other.
    if (!other->model_) continue;
    modelIds.push_back(other->model_->id());
    attributeNames.push_back(other->name_);
  }
  if (modelIds.empty()) return;
  map.addUIntArray("connectedModels", modelIds);
  map.addStringArray("connectedAttributes", attributeNames);
}

void QKBaseAttribute::unpackConnections(const QKPackedMap& map) {
  // Connections are restored from the output side; connect links both ends.
  if (connectionKind_ != kConnectionOutput) return;

  std::uint32_t legacyModelId = 0;
  // The single form is read before the lists. A map with both is no trouble for the same target,
  // because connect ignores a link that exists.
  if (map.read("connectedModelId", legacyModelId) && legacyModelId != 0 &&
      QKModelDirectory::current().findModel(legacyModelId)) {
    std::string attributeName;
    map.getString("attributeName", attributeName);
    connectToInputOf(legacyModelId, attributeName);
  }

  std::vector<std::uint32_t> modelIds;
  std::vector<std::string> attributeNames;
  map.read("connectedModels", modelIds);
  map.read("connectedAttributes", attributeNames);
  for (std::size_t i = 0; i < modelIds.size(); ++i) {
    // Unknown models are skipped before the length is checked. With ids 7 and 8 and one name, an
    // unknown 8 passes, while a registered 8 throws after 7 has been connected.
    if (!QKModelDirectory::current().findModel(modelIds[i])) continue;
    // A name list shorter than the id list is a malformed pack: it ends the read.
    if (i >= attributeNames.size()) {
      throw QKBadPackError("\"connectedAttributes\" is shorter than \"connectedModels\"");
    }
    connectToInputOf(modelIds[i], attributeNames[i]);
  }
}

// Finds the port by name among the target's attributes and accepts only an input, so an output of
// that name is passed over. An empty name, an unknown model or no match leaves things as they are.
// The link is made silently.
void QKBaseAttribute::connectToInputOf(std::uint32_t modelId, const std::string& attributeName) {
  if (attributeName.empty()) return;
  std::shared_ptr<QKModel> target = QKModelDirectory::current().findModel(modelId);
  if (!target) return;
  for (QKBaseAttribute* attribute : target->attributes()) {
    if (attribute->connectionKind_ == kConnectionInput && attribute->name_ == attributeName) {
      connect(attribute, true);
      return;
    }
  }
}

void QKBaseAttribute::initWithDictionary(const engine::__Dictionary&) {}

// Unlike pack, the base puts nothing in this form, not even the overridden flag, and
// QKModel::dictionary leaves an empty form out.
engine::RefPtr<engine::__Dictionary> QKBaseAttribute::dictionary() const { return engine::__Dictionary::create(); }

engine::RefPtr<engine::__Dictionary> QKBaseAttribute::connectionsDictionary() const {
  engine::RefPtr<engine::__Dictionary> form = engine::__Dictionary::create();
  // The dictionary form predates multiple connections: it names the first one only.
  if (connectionKind_ != kConnectionOutput || connections_.empty()) return form;
  const QKBaseAttribute* first = connections_.front();
  // If the first port has no model the form stays empty; later connections are not tried.
  if (!first->model_) return form;
  // Written unsigned, as it is read back: a signed text would lose ids from 2^31 up.
  form->setObject(engine::__String::createWithFormat("%u", first->model_->id()), "connectedModelId");
  form->setObject(engine::__String::create(first->name_), "attributeName");
  return form;
}

void QKBaseAttribute::initConnectionsWithDictionary(const engine::__Dictionary& dictionary) {
  if (connectionKind_ != kConnectionOutput) return;
  std::uint32_t modelId = dictionary.valueForKey("connectedModelId")->uintValue();
  // A missing key reads as 0, which stands for no connection, so the present links stay.
  if (modelId == 0 || !QKModelDirectory::current().findModel(modelId)) return;
  connectToInputOf(modelId, dictionary.valueForKey("attributeName")->getString());
}
