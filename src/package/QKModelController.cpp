/*
 * Keeps the registered models in two tables, one by id and one by type, which adding, removing and
 * clearing update together. Adding a model also registers its children and the targets of certain
 * attributes, and removal walks the same links back under stricter conditions. The constructor
 * publishes the controller as the program-wide instance and as the model directory, so changes
 * reported through the directory's functions end in the same tables and the same modified flag.
 * clear() empties everything and frees the models last, and the destructor relies on it.
 */
#include "package/QKModelController.h"

#include <algorithm>

#include "base/QKDebugLog.h"
#include "model/QKBaseAttribute.h"
#include "model/QKModelRelease.h"
#include "model/QKTypeId.h"
#include "package/QKArchiveReader.h"

// The attribute classes whose referenced models are registered together with their owner.
// Named here only for their type ids.
class QKAttributeAnimation;
class QKAttributeShape;
class QKAttributeSprite;
class QKAttributeMesh;

namespace {

// Set by the constructor and reset by the destructor; it does not own the controller.
QKModelController* gModelController = nullptr;
// Kept after use, so that a controller constructed later gets its classes too.
QKModelController::ClassSource gClassSource = nullptr;

// Compares type ids for equality, so an attribute class with an id of its own does not match
// through its base class. The attribute must not be null.
bool isExactly(const QKBaseAttribute* attribute, std::initializer_list<std::uint32_t> typeIds) {
  return std::find(typeIds.begin(), typeIds.end(), attribute->typeId()) != typeIds.end();
}

}  // namespace

// The result of new is not stored here because the constructor itself sets gModelController.
QKModelController* QKModelController::getInstance() {
  // The first call is made on the main thread before any other thread exists.
  if (!gModelController) new QKModelController();
  return gModelController;
}

// Works in either order: an existing controller is given the classes at once, a later one in its
// constructor. Null only stops later controllers from getting classes; what the present one has
// stays.
void QKModelController::setClassSource(ClassSource source) {
  gClassSource = source;
  if (gModelController && source) source(*gModelController);
}

// The instance pointer is set first, so a getInstance() call made during construction finds this
// object instead of creating a second one. The class source runs last, when the load state and the
// data folder are in place.
QKModelController::QKModelController() {
  gModelController = this;
  QKModelDirectory::install(this);
  QKModelDirectory::setLastRuntimeId(0);
  loadState_ = std::make_unique<QKModelLoadState>();
  dataFolderPath_ = "data";
  if (gClassSource) gClassSource(*this);
}

// Keeps one entry per type id. Adding a type again replaces its release function in place, so
// clear() calls one function per type, in the order the types were first added.
void QKModelController::addSingletonClass(std::uint32_t typeId, SingletonRelease release) {
  for (auto& [registeredType, registeredRelease] : singletons_) {
    if (registeredType == typeId) {
      registeredRelease = release;
      return;
    }
  }
  singletons_.emplace_back(typeId, release);
}

QKModelController::SingletonRelease QKModelController::singletonRelease(std::uint32_t typeId) const {
  for (const auto& [registeredType, release] : singletons_) {
    if (registeredType == typeId) return release;
  }
  return nullptr;
}

// clear() uses loadState_, so that is released only afterwards. The two checks leave the instance
// pointer and the directory alone if another controller has taken them over meanwhile.
QKModelController::~QKModelController() {
  archiveReader_.reset();
  clear();
  if (gModelController == this) gModelController = nullptr;
  if (QKModelDirectory::isInstalled(this)) QKModelDirectory::install(nullptr);
  loadState_.reset();
}

void QKModelController::addModel(std::shared_ptr<QKModel> model, unsigned position) {
  if (!model || isRegistered(model->id())) return;
  // Both tables are filled before modelAdded runs, because its walk relies on isRegistered to stop
  // at this model.
  modelsById_.emplace(model->id(), model);
  std::vector<std::shared_ptr<QKModel>>& sameType = modelsByType_[model->typeId()];
  // The position counts within the models of the same type. With three of them, position 1 makes
  // the model the second, while 3 or more puts it at the end.
  auto where = position < sameType.size() ? sameType.begin() + position : sameType.end();
  sameType.insert(where, model);
  modelAdded(model);
}

void QKModelController::modelAdded(const std::shared_ptr<QKModel>& model) {
  modified_ = true;
  // addModel stops at registered models, so this walk ends on shared children and cycles.
  std::vector<std::shared_ptr<QKModel>> children = model->children();
  // Depth first: the first child's whole subtree is registered before the second child, which sets
  // the order within each type's list.
  for (const std::shared_ptr<QKModel>& child : children) addModel(child, QKModel::kAppend);
  for (const QKBaseAttribute* attribute : model->attributes()) {
    if (!isExactly(attribute, {qkTypeId<QKAttributeAnimation>(), qkTypeId<QKAttributeShape>(),
                               qkTypeId<QKAttributeSprite>(), qkTypeId<QKAttributeMesh>()})) {
      continue;
    }
    if (std::shared_ptr<QKModel> target = attribute->targetModel()) addModel(std::move(target), QKModel::kAppend);
  }
}

// The model leaves both tables before modelRemoved follows its links, so a loop that leads back to
// it ends at the lookup. The by-value pointer keeps it alive meanwhile.
void QKModelController::removeModel(std::shared_ptr<QKModel> model) {
  if (!model) return;
  auto registered = modelsById_.find(model->id());
  if (registered == modelsById_.end()) return;
  modelsById_.erase(registered);
  auto sameType = modelsByType_.find(model->typeId());
  if (sameType != modelsByType_.end()) {
    auto found = std::find(sameType->second.begin(), sameType->second.end(), model);
    if (found != sameType->second.end()) sameType->second.erase(found);
  }
  modelRemoved(model);
}

void QKModelController::modelRemoved(const std::shared_ptr<QKModel>& model) {
  modified_ = true;
  std::vector<std::shared_ptr<QKModel>> children = model->children();
  for (const std::shared_ptr<QKModel>& child : children) {
    std::vector<std::shared_ptr<QKModel>> parents = child->parents();
    // Only registered parents count. A child of A and B stays when A is removed and goes when B
    // follows, as A is no longer registered then.
    bool heldElsewhere = std::any_of(parents.begin(), parents.end(), [&](const std::shared_ptr<QKModel>& parent) {
      return parent != model && isRegistered(parent->id());
    });
    if (!heldElsewhere) removeModel(child);
  }
  // Animations and shapes belong to the model that refers to them; sprites and meshes are
  // shared resources and stay.
  for (const QKBaseAttribute* attribute : model->attributes()) {
    if (!isExactly(attribute, {qkTypeId<QKAttributeAnimation>(), qkTypeId<QKAttributeShape>()})) continue;
    if (std::shared_ptr<QKModel> target = attribute->targetModel()) removeModel(std::move(target));
  }
}

std::shared_ptr<QKModel> QKModelController::getModel(std::uint32_t id) const {
  auto found = modelsById_.find(id);
  return found == modelsById_.end() ? nullptr : found->second;
}

// Returns a copy, so the caller can add or remove models while going through it. An unknown type
// gives an empty list.
std::vector<std::shared_ptr<QKModel>> QKModelController::getModels(std::uint32_t typeId) const {
  auto found = modelsByType_.find(typeId);
  return found == modelsByType_.end() ? std::vector<std::shared_ptr<QKModel>>() : found->second;
}

std::vector<std::shared_ptr<QKModel>> QKModelController::registeredModels() const {
  std::vector<std::shared_ptr<QKModel>> models;
  models.reserve(modelsById_.size());
  for (const auto& [typeId, sameType] : modelsByType_) models.insert(models.end(), sameType.begin(), sameType.end());
  return models;
}

// Changes to a model that is not registered, such as one still being built, leave the modified
// flag alone.
void QKModelController::notifyModelChanged(const std::shared_ptr<QKModel>& model) {
  if (model && isRegistered(model->id())) onModelChanged(model);
}

void QKModelController::notifyAttributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) {
  if (!attribute || changeKind == kAttributeChangeReserved) return;
  const QKModel* model = attribute->model();
  if (model && isRegistered(model->id())) onAttributeChanged(attribute, changeKind);
}

void QKModelController::onModelChanged(const std::shared_ptr<QKModel>&) { modified_ = true; }

void QKModelController::onAttributeChanged(QKBaseAttribute*, QKAttributeChange) { modified_ = true; }

// Called when the model already carries its new id: with oldId 5 and model->id() 9, entry 5 is
// replaced by entry 9. The type table holds pointers and needs no change. True also covers a model
// that is not registered under oldId; on false the tables stay as they were.
bool QKModelController::changeModelId(const std::shared_ptr<QKModel>& model, std::uint32_t oldId) {
  auto registered = modelsById_.find(oldId);
  if (!model || registered == modelsById_.end() || registered->second != model) return true;
  auto taken = modelsById_.find(model->id());
  if (taken != modelsById_.end()) {
    // Re-keying onto a taken id would drop this model from the id table while the type
    // table still lists it.
    debugLog("QKModelController::changeModelId - id %u is taken by another model; model %u keeps its id", model->id(),
             oldId);
    return false;
  }
  modelsById_.erase(registered);
  modelsById_.emplace(model->id(), model);
  onModelChanged(model);
  return true;
}

// This and the next four functions only forward, so calls under these names pass the same checks
// as direct ones.
std::shared_ptr<QKModel> QKModelController::findModel(std::uint32_t id) const { return getModel(id); }

void QKModelController::registerModel(std::shared_ptr<QKModel> model, unsigned position) {
  addModel(std::move(model), position);
}

bool QKModelController::rekeyModel(const std::shared_ptr<QKModel>& model, std::uint32_t oldId) {
  return changeModelId(model, oldId);
}

void QKModelController::modelDidChange(const std::shared_ptr<QKModel>& model) { notifyModelChanged(model); }

void QKModelController::attributeDidChange(QKBaseAttribute* attribute, QKAttributeChange changeKind) {
  notifyAttributeChanged(attribute, changeKind);
}

void QKModelController::clear() {
  modelsByType_.clear();
  // Out of the table at once; released last, when no destructor can find them any more.
  std::vector<std::shared_ptr<QKModel>> released;
  released.reserve(modelsById_.size() + usedElsewhere_.size());
  // The pointers are moved out, so the table gives up its share of each model without destroying
  // any of them here.
  for (auto& [id, model] : modelsById_) released.push_back(std::move(model));
  modelsById_.clear();
  // What an earlier clear had to leave to its outside holders: those may have let go since.
  for (const std::weak_ptr<QKModel>& kept : usedElsewhere_) {
    if (std::shared_ptr<QKModel> model = kept.lock()) released.push_back(std::move(model));
  }
  // Filled again below with the models that are still held outside, which the next clear() then
  // tries once more.
  usedElsewhere_.clear();
  for (const auto& [typeId, release] : singletons_) release();
  lastError_.clear();
  failureAdvice_.clear();
  modified_ = false;
  QKModelDirectory::setLastRuntimeId(0);
  loadState_->reset();
  // Models can hold each other in a loop (children and references are both shared); the
  // release frees those nothing outside reaches, loops included.
  usedElsewhere_ = releaseModelGraph(std::move(released));
}
