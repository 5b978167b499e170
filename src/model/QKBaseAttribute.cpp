/*
 * Keeps an attribute tied to its model and to the ports of other attributes, and carries those
 * ties through packs and dictionaries. A connection is a raw pointer held at both ends, so each
 * change is made on both sides and the destructor unlinks before the attribute goes. Only the
 * output side saves connections, as model id and attribute name. Reading looks these up through
 * QKModelController, so the target models and their input attributes must exist before the
 * connections are read. Changes are reported to the model through notifyChanged.
 */
#include "model/QKBaseAttribute.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKModel.h"
#include "model/QKPackedMap.h"
#include "model/QKTypeId.h"
#include "package/QKModelController.h"

std::uint32_t QKBaseAttribute::staticTypeId() { return qkTypeId<QKBaseAttribute>(); }

QKBaseAttribute::QKBaseAttribute(const std::string& name, QKModel* model, std::int32_t flags)
    : name_(name), flags_(flags) {
  // Runs while only the base part exists: the model receives a pointer to an attribute whose
  // derived members are not built yet, and a virtual call made from there reaches this class's
  // version.
  setModel(model);
}

QKBaseAttribute::QKBaseAttribute(const std::string& name, QKModel* model, const QKBaseAttribute& source)
    : QKBaseAttribute(name, model, source.flags_) {
  // The port kind must be in place before the loop below, because connect refuses a port of kind
  // kConnectionNone or two ports of the same kind.
  if (source.connectionKind_ != connectionKind_) {
    disconnectAll(true);
    connectionKind_ = source.connectionKind_;
  }
  multiConnection_ = source.multiConnection_;
  overrideAllowed_ = source.overrideAllowed_;
  bool sourceOverridden = source.overrideAllowed_ && source.overridden_;
  if (overrideAllowed_ && overridden_ != sourceOverridden) {
    overridden_ = sourceOverridden;
    notifyChanged(kAttributeChangeOverridden);
  }
  // The copy joins the source's ports, but never takes a connection away from a
  // single-connection port: those stay with the source.
  for (QKBaseAttribute* other : source.connections_) {
    // The test also keeps the loop valid: a single-connection port would drop the source while
    // accepting the copy, erasing an entry from the very list being walked.
    if (other->multiConnection_) connect(other, true);
  }
}

QKBaseAttribute::~QKBaseAttribute() {
  // Done while model_ is still set, so that this attribute's model hears of the lost connections
  // as well as the models at the other ends.
  disconnectAll(false);
  if (model_) model_->removeAttribute(this);
}

void QKBaseAttribute::setName(const std::string& name, bool silent) {
  // Must come before the uniqueness test, where an attribute listed under its present name would
  // collide with itself.
  if (name == name_) return;
  if (model_ && model_->hasAttribute(name)) {
    throw std::logic_error("QKBaseAttribute::setName - an attribute with the same name is already added to the model");
  }
  name_ = name;
  if (!silent) notifyChanged(kAttributeChangeValue);
}

void QKBaseAttribute::setModel(QKModel* model) {
  if (model == model_) return;
  if (QKModel* oldModel = model_) {
    // The notice has to go out before model_ is cleared, since notifyChanged works through it.
    if (oldModel->sharedFromThis()) notifyChanged(kAttributeChangeDetached);
    // Cleared before the removal, so a setModel(nullptr) made from within removeAttribute would
    // return at once.
    model_ = nullptr;
    oldModel->removeAttribute(this);
  }
  model_ = model;
  if (!model) return;
  try {
    model->addAttribute(this, QKModel::kAppend);
  } catch (...) {
    // The model refused the name: the attribute stays detached rather than pointing at a
    // model that does not list it.
    model_ = nullptr;
    throw;
  }
  if (model->sharedFromThis()) notifyChanged(kAttributeChangeAttached);
}

void QKBaseAttribute::setConnectionKind(QKConnectionKind kind, bool silent) {
  if (kind == connectionKind_) return;
  // Existing links join opposite kinds; keeping them across the change could leave two inputs or
  // two outputs linked.
  disconnectAll(silent);
  connectionKind_ = kind;
}

// Links both ends by mutual recursion. A.connect(B) lists B in A, then B.connect(A) lists A in B
// and calls A.connect(B) again, which returns because B is already listed. Each end thus gains one
// entry and, unless silent, notifies once, the other end first.
void QKBaseAttribute::connect(QKBaseAttribute* other, bool silent) {
  if (!other || connectionKind_ == kConnectionNone || other->connectionKind_ == kConnectionNone ||
      connectionKind_ == other->connectionKind_ || isConnectedTo(other)) {
    return;
  }
  // The partners dropped here are unlinked without a notice at either end, even when `silent` is
  // false.
  if (!multiConnection_) disconnectAll(true);
  connections_.push_back(other);
  other->connect(this, silent);
  if (!silent) notifyChanged(kAttributeChangeConnections);
}

void QKBaseAttribute::disconnect(QKBaseAttribute* other, bool silent) {
  if (!isConnectedTo(other)) return;
  // Erased before the call to the other end, whose call back then finds no connection and stops
  // the recursion.
  eraseConnection(other);
  other->disconnect(this, silent);
  if (!silent) notifyChanged(kAttributeChangeConnections);
}

void QKBaseAttribute::disconnectAll(bool silent) {
  // The list is taken out first, so a model reacting to a notice below can change connections_
  // without disturbing the loop. The other ends are erased directly, as disconnect would call back
  // into this attribute.
  std::vector<QKBaseAttribute*> former = std::move(connections_);
  connections_.clear();
  if (former.empty()) return;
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
  if (model_) model_->attributeChanged(this, changeKind);
}

std::vector<QKAnimationCurve*> QKBaseAttribute::animationCurves(int) const { return {}; }

void QKBaseAttribute::addAnimationCurve(const std::vector<QKAnimationCurve*>&, int) {}

// Model id 42 and suffix "Speed" give "qk_42_Speed", the form linkedModel reads back. The model
// must not be null; the buffer holds the ten digits of the largest 32-bit id.
std::string QKBaseAttribute::makeLinkedAttributeName(const QKModel* model, const std::string& suffix) {
  char id[16];
  std::snprintf(id, sizeof id, "%u", model->id());
  return "qk_" + std::string(id) + "_" + suffix;
}

std::shared_ptr<QKModel> QKBaseAttribute::linkedModel() const {
  std::size_t firstUnderscore = name_.find('_');
  // The first underscore must directly follow "qk". In "qk_42_Speed" the id runs from position 3
  // to the underscore at 5; without a second underscore the rest of the name is read.
  if (name_.size() <= 2 || firstUnderscore != 2 || name_.compare(0, 2, "qk") != 0) return {};
  std::size_t idStart = firstUnderscore + 1;
  std::size_t idEnd = name_.find('_', idStart);
  // Read the way a formatted stream extraction does; no number gives 0.
  std::istringstream stream(name_.substr(idStart, idEnd == std::string::npos ? std::string::npos : idEnd - idStart));
  unsigned id = 0;
  stream >> id;
  return QKModelController::getInstance()->getModel(id);
}

void QKBaseAttribute::registerKeys() const {
  std::set<std::string>& names = keyNameSet();
  names.insert("overridden");
  if (connectionKind_ == kConnectionOutput && !connections_.empty()) {
    // packConnections writes the two lists; the first two names belong to the single-connection
    // form, which unpackConnections also reads.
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
    // An end without a model has no id to be found by. Skipping it before either push keeps the
    // two lists matched index by index.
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
  // Both forms are read. A connection named in each is made once, since connect ignores a port
  // already listed.
  if (map.read("connectedModelId", legacyModelId) && legacyModelId != 0 &&
      QKModelController::getInstance()->getModel(legacyModelId)) {
    std::string attributeName;
    map.getString("attributeName", attributeName);
    connectToInputOf(legacyModelId, attributeName);
  }

  std::vector<std::uint32_t> modelIds;
  std::vector<std::string> attributeNames;
  map.read("connectedModels", modelIds);
  map.read("connectedAttributes", attributeNames);
  for (std::size_t i = 0; i < modelIds.size(); ++i) {
    // An id without a model is passed over before its name is looked up, so a name missing for
    // such an id does not throw.
    if (!QKModelController::getInstance()->getModel(modelIds[i])) continue;
    // A name list shorter than the id list is a malformed pack: at() ends the read.
    connectToInputOf(modelIds[i], attributeNames.at(i));
  }
}

void QKBaseAttribute::connectToInputOf(std::uint32_t modelId, const std::string& attributeName) {
  if (attributeName.empty()) return;
  std::shared_ptr<QKModel> target = QKModelController::getInstance()->getModel(modelId);
  if (!target) return;
  for (QKBaseAttribute* attribute : target->attributes()) {
    // An output of the same name is passed over; the first matching input is taken, and without
    // one nothing is connected.
    if (attribute->connectionKind_ == kConnectionInput && attribute->name_ == attributeName) {
      connect(attribute, true);
      return;
    }
  }
}

void QKBaseAttribute::initWithDictionary(const engine::__Dictionary&) {}

engine::RefPtr<engine::__Dictionary> QKBaseAttribute::dictionary() const { return engine::__Dictionary::create(); }

engine::RefPtr<engine::__Dictionary> QKBaseAttribute::connectionsDictionary() const {
  engine::RefPtr<engine::__Dictionary> form = engine::__Dictionary::create();
  // The dictionary form predates multiple connections: it names the first one only.
  if (connectionKind_ != kConnectionOutput || connections_.empty()) return form;
  const QKBaseAttribute* first = connections_.front();
  // Only the first connection counts: if its attribute has no model the form stays empty, even
  // when later ones have one.
  if (!first->model_) return form;
  // Written unsigned, as it is read back: a signed text would lose ids from 2^31 up.
  form->setObject(engine::__String::createWithFormat("%u", first->model_->id()), "connectedModelId");
  form->setObject(engine::__String::create(first->name_), "attributeName");
  return form;
}

void QKBaseAttribute::initConnectionsWithDictionary(const engine::__Dictionary& dictionary) {
  if (connectionKind_ != kConnectionOutput) return;
  std::uint32_t modelId = dictionary.valueForKey("connectedModelId")->uintValue();
  // Id 0 counts as no connection, as it does for the single id in unpackConnections.
  if (modelId == 0 || !QKModelController::getInstance()->getModel(modelId)) return;
  connectToInputOf(modelId, dictionary.valueForKey("attributeName")->getString());
}
