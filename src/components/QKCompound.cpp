/*
 * Builds components from the owner model, drives them through init, start and update, and routes
 * signals between them. components_ is the owning list; the held_ fields mirror its first entries
 * and have to be refreshed by holdFirstComponents after each change of it. routes_ and modelParts_
 * keep plain pointers to the same components, so they must forget a component before it is
 * released. Hooks and updates may add components while a loop runs, which is why the loops that
 * call them go by index.
 */
#include "components/QKCompound.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "components/QKComponent.h"
#include "components/QKComponentKinds.h"
#include "components/QKComponentScenePhysics.h"
#include "components/QKFieldObjectComponents.h"
#include "engine/director/Director.h"
#include "engine/platform/GLView.h"
#include "model/QKBaseAttribute.h"
#include "model/QKModelComponent.h"
#include "model/QKModelCompound.h"
#include "models/components/QKModelAnimationComponents.h"
#include "models/components/QKModelEntityBehaviourComponents.h"
#include "models/components/QKModelPhysics3DComponents.h"
#include "world3d/QKEntityCc.h"
#include "world3d/QKEntityModelPart.h"
#include "world3d/QKScreenScene3D.h"

namespace {

// Whether script components compare the frame size (frameSizeMayHaveChanged).
bool frameSizeCheck = true;

// Sets it for the updates of one container (main thread; containers' updates may nest).
class FrameSizeCheckScope {
 public:
  // Keeping the previous value lets an update nested inside another container's update give the
  // outer one its own answer back.
  explicit FrameSizeCheckScope(bool check) : previous_(frameSizeCheck) { frameSizeCheck = check; }
  ~FrameSizeCheckScope() { frameSizeCheck = previous_; }
  FrameSizeCheckScope(const FrameSizeCheckScope&) = delete;
  FrameSizeCheckScope& operator=(const FrameSizeCheckScope&) = delete;

 private:
  bool previous_;
};

bool isPhysics(const QKComponent* component) {
  return component->model() && component->model()->typeId() == QKModelComponentPhysics3D::staticTypeId();
}

std::unique_ptr<QKComponentContainer> makeCompound(const std::shared_ptr<QKModel>& owner, QKScreenScene3D* scene,
                                                   QKEntityCc* entity) {
  return std::make_unique<QKCompound>(owner, scene, entity);
}

}  // namespace

void installComponents() {
  installComponentContainerMaker(&makeCompound);
  installComponentScenePhysics();
  installFieldObjectComponents();
}

QKCompound::QKCompound(std::shared_ptr<QKModel> owner, QKScreenScene3D* scene, QKEntityCc* entity)
    : owner_(std::move(owner)), scene_(scene), entity_(entity) {
  // The count is shared, not reached through scene_, so letGo can still lower it without touching
  // the scene.
  if (scene_ != nullptr) scriptComponents_ = scene_->scriptComponentCount();
  std::shared_ptr<QKBaseModelCompound> compound = modelCast<QKModelCompound>(owner_);
  if (!compound) return;
  for (const std::shared_ptr<QKModelComponent>& model : compound->componentList()) addComponent(model);
}

// Inside a destructor this virtual call stays in this class: a subclass's override of
// releaseComponents would not run.
QKCompound::~QKCompound() { releaseComponents(); }

engine::Size QKCompound::currentFrameSize() {
  engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
  return view != nullptr ? view->getFrameSize() : engine::Size();
}

bool QKCompound::frameSizeMayHaveChanged() { return frameSizeCheck; }

void QKCompound::runRemoveHooks() {
  for (std::size_t i = 0; i < components_.size(); ++i) components_[i]->runRemoveHook();
}

void QKCompound::releaseComponents() {
  // The hooks run while the list and the routes are still whole, so a signal sent from a remove
  // hook can still be delivered.
  runRemoveHooks();
  // Nothing reaches a component that is going.
  routes_.clear();
  modelParts_.clear();
  std::vector<QKComponent*> components;
  // The list is emptied before the first release, so code that a release runs finds no dying
  // component in it. The held marks must also be dropped before the releases, because that calls
  // into the components held so far.
  components.swap(components_);
  holdFirstComponents();
  for (QKComponent* component : components) letGo(component);
}

void QKCompound::holdFirstComponents() {
  // Those held before (all still alive here) let go of their marks first.
  for (QKComponent* component : held_) {
    if (component != nullptr) component->holdIdleMark(nullptr, 0);
  }
  const std::size_t size = components_.size();
  // Three components give a size of 3 and the bits 1, 2 and 4; if only the second is idle,
  // heldIdle_ is 2. Six components give the size 6 and an empty held_, which sends the update to
  // components_ instead.
  heldSize_ = size <= kHeldCount ? static_cast<std::uint32_t>(size) : kHeldCount + 1;
  heldIdle_ = 0;
  held_.fill(nullptr);
  if (size > kHeldCount) return;
  for (std::size_t i = 0; i < size; ++i) {
    const auto bit = static_cast<std::uint8_t>(1u << i);
    held_[i] = components_[i];
    held_[i]->holdIdleMark(&heldIdle_, bit);
    // The present state is entered by hand, since heldIdle_ was cleared above for the whole group.
    if (held_[i]->isIdle()) heldIdle_ = static_cast<std::uint8_t>(heldIdle_ | bit);
  }
}

void QKCompound::letGo(QKComponent* component) {
  // The mark is read before the release, which may delete the component. The test for zero keeps
  // the unsigned count from wrapping round.
  if (component->madeByScript() && scriptComponents_ && *scriptComponents_ != 0) --*scriptComponents_;
  component->release();
}

QKComponent* QKCompound::addComponent(const std::shared_ptr<QKModel>& model) {
  if (!model) return nullptr;
  QKComponent* component = createComponent(model);
  if (component != nullptr) adoptComponent(component);
  for (const std::shared_ptr<QKModelComponent>& child : model->childrenOfKind<QKModelComponent>()) addComponent(child);
  return component;
}

void QKCompound::adoptComponent(QKComponent* component) {
  if (component == nullptr) return;
  component->attach(this);
  components_.push_back(component);
  holdFirstComponents();
  forgetFrameSize();  // its first update compares the frame size with its own record
  const std::uint32_t kind = component->model() ? component->model()->typeId() : 0;
  // A component is listed only if its model is one of these two kinds and it also passes the cast,
  // so any other class that derives from QKEntityModelPart stays out.
  if (kind == QKModelComponentAnimation3D::staticTypeId() || kind == QKModelComponentAnimation::staticTypeId()) {
    if (auto* part = dynamic_cast<QKEntityModelPart*>(component)) modelParts_.push_back(part);
  }
}

QKComponent* QKCompound::createComponentByName(const std::string& kind, const std::string& name) {
  std::shared_ptr<QKModel> model;
  if (kind == "Animation") {
    model = QKModelComponentAnimation::create();
  } else if (kind == "3D Model") {
    model = QKModelComponentAnimation3D::create();
  } else if (kind == "If Collide") {
    model = QKModelComponentCollision::create();
  } else {
    return nullptr;
  }
  // What scripts make in a scene is bounded, as its entities are.
  if (scene_ != nullptr && !scene_->roomForScriptComponents()) return nullptr;
  model->setName(name);
  QKComponent* component = addComponent(model);
  if (component == nullptr) return nullptr;
  // Marked and counted only once the component exists, so a failed creation uses up no room. letGo
  // relies on the mark to take the same one off the count.
  component->markMadeByScript();
  if (scriptComponents_) ++*scriptComponents_;
  if (entity_ != nullptr) component->setGlobalZOrder(entity_->getGlobalZOrder());
  component->init();
  component->start();
  component->setEnabled(true);
  return component;
}

void QKCompound::removeComponent(QKComponent* component) {
  if (component == nullptr || isPhysics(component)) return;
  if (std::find(components_.begin(), components_.end(), component) == components_.end()) return;
  // Only a mark, because the request may come from the component's own method or from within a
  // walk of the list, where deleting would pull the ground away. Until the sweep, componentByName
  // still finds it and its routes still stand.
  component->markRemoved();
  removalsPending_ = true;
  forgetModelPart(component);
}

QKComponent* QKCompound::componentByName(const std::string& name) const {
  for (QKComponent* component : components_) {
    if (component->model() && component->model()->name() == name) return component;
  }
  return nullptr;
}

void QKCompound::setComponentsGlobalZOrder(float order) {
  for (QKComponent* component : components_) component->setGlobalZOrder(order);
}

void QKCompound::initComponents() {
  // The count is fixed beforehand, so components that an init adds are left out of this pass;
  // createComponentByName has already initialised its own. The second condition ends the loop if
  // the list shrinks.
  const std::size_t count = components_.size();
  for (std::size_t i = 0; i < count && i < components_.size(); ++i) components_[i]->init();
}

void QKCompound::startComponents() {
  const std::size_t count = components_.size();
  for (std::size_t i = 0; i < count && i < components_.size(); ++i) {
    if (!isPhysics(components_[i])) components_[i]->start();
  }
  // Every physics component, in list order, after all the others.
  for (std::size_t i = 0; i < count && i < components_.size(); ++i) {
    if (isPhysics(components_[i])) components_[i]->start();
  }
}

void QKCompound::updateComponents(float dt) {
  // A removal hook that removes more raises the mark again: the next update deletes those.
  const bool sweep = removalsPending_;
  removalsPending_ = false;
  for (std::size_t i = 0; sweep && i < components_.size();) {
    QKComponent* component = components_[i];
    if (!component->isRemoved()) {
      ++i;
      continue;
    }
    component->runRemoveHook();  // still in the list: the hook may add components, never erase
    // The index stays where it is: with A, B, C and B removed, C moves to index 1 and is looked at
    // next. Erasing by index holds because the hook can only have appended.
    components_.erase(components_.begin() + static_cast<std::ptrdiff_t>(i));
    // These three steps need this order: the first makes the component give up its idle mark and
    // the second casts it, so it must stay alive until letGo.
    holdFirstComponents();
    forget(component);
    letGo(component);
  }
  // Script components compare the frame size with their own record only when it is not the
  // one they all saw at the last update.
  const engine::Size size = currentFrameSize();
  const FrameSizeCheckScope check(size.width != lastFrameSize_.width || size.height != lastFrameSize_.height);
  // Stored before the walk, not after it: a component started during the walk calls
  // forgetFrameSize, and a later assignment would overwrite that. The unknown size of (-1, -1)
  // differs from any real one, so the next update compares again.
  lastFrameSize_ = size;
  // The components the updates add wait for the next frame; one taken out meanwhile (the list
  // let go) ends the walk.
  const std::size_t count = heldSize_ <= kHeldCount ? heldSize_ : components_.size();
  for (std::size_t i = 0; i < count; ++i) {
    QKComponent* component = nullptr;
    // Tested again on each turn, because an update may add a sixth component and so empty held_.
    // The walk then goes on in components_ at the same index, which means the same component in
    // both.
    if (heldSize_ <= kHeldCount) {
      if (i >= heldSize_) break;
      // The bit is read just before its turn, so a component woken by an earlier one in the list
      // is updated in this same frame. With heldIdle_ at 2, only index 1 is skipped.
      if ((heldIdle_ >> i & 1u) != 0) continue;
      component = held_[i];
    } else {
      if (i >= components_.size()) break;
      component = components_[i];
      if (component->isIdle()) continue;
    }
    component->update(dt);
  }
}

void QKCompound::forgetModelPart(QKComponent* component) {
  auto* part = dynamic_cast<QKEntityModelPart*>(component);
  if (part != nullptr) modelParts_.erase(std::remove(modelParts_.begin(), modelParts_.end(), part), modelParts_.end());
}

void QKCompound::forget(QKComponent* component) {
  forgetModelPart(component);
  std::erase_if(routes_, [component](const Route& route) { return route.second == component; });
}

namespace {

bool routeBefore(const std::pair<const QKBaseAttribute*, QKComponent*>& route, const QKBaseAttribute* input) {
  // std::less orders pointers to unrelated objects consistently, which the built-in comparison
  // does not promise; the binary searches depend on it.
  return std::less<const QKBaseAttribute*>()(route.first, input);
}

}  // namespace

void QKCompound::registerInput(const QKBaseAttribute* input, QKComponent* component) {
  if (input == nullptr || component == nullptr) return;
  auto at = std::lower_bound(routes_.begin(), routes_.end(), input, routeBefore);
  // Inserting at the lower bound keeps the routes sorted for send().
  if (at == routes_.end() || at->first != input) routes_.insert(at, Route(input, component));
}

template <class Deliver>
void QKCompound::send(const QKBaseAttribute* output, Deliver&& deliver) {
  if (output == nullptr || routes_.empty()) return;
  const std::vector<QKBaseAttribute*>& connections = output->connections();
  for (std::size_t i = 0; i < connections.size(); ++i) {
    QKBaseAttribute* input = connections[i];
    // Searched anew for each connection, since a delivery may register inputs and so move the
    // contents of routes_; no iterator is used after deliver.
    auto route = std::lower_bound(routes_.begin(), routes_.end(), input, routeBefore);
    if (route != routes_.end() && route->first == input) deliver(route->second, input);
  }
}

void QKCompound::sendValue(const QKBaseAttribute* output, JS::HandleValue value) {
  send(output, [&](QKComponent* receiver, QKBaseAttribute* input) { receiver->onSignalValue(input, value); });
}

void QKCompound::sendBool(const QKBaseAttribute* output, bool value) {
  send(output, [&](QKComponent* receiver, QKBaseAttribute* input) { receiver->onBool(input, value); });
}

void QKCompound::sendFloat(const QKBaseAttribute* output, float value) {
  send(output, [&](QKComponent* receiver, QKBaseAttribute* input) { receiver->onFloat(input, value); });
}

void QKCompound::sendVec2(const QKBaseAttribute* output, const engine::Vec2& value) {
  send(output, [&](QKComponent* receiver, QKBaseAttribute* input) { receiver->onVec2(input, value); });
}

void QKCompound::sendVec3(const QKBaseAttribute* output, const engine::Vec3& value) {
  send(output, [&](QKComponent* receiver, QKBaseAttribute* input) {
    // The reference may lead to state that the receiver changes while it handles the signal. The
    // copy stays fixed for that one delivery, and the next receiver gets a new one.
    const engine::Vec3 copy = value;
    receiver->onVec3(input, copy);
  });
}

void QKCompound::sendComponent(const QKBaseAttribute* output, QKComponent* value) {
  send(output, [&](QKComponent* receiver, QKBaseAttribute* input) { receiver->onComponent(input, value); });
}

void QKCompound::sendEntity(const QKBaseAttribute* output, QKEntityCc* value) {
  // A null entity is delivered like any other value; a script component, for one, passes null on
  // to its script.
  send(output, [&](QKComponent* receiver, QKBaseAttribute* input) { receiver->onEntity(input, value); });
}
