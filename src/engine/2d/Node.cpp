/*
 * Implements the tree of nodes: ownership of children, transforms, inherited look, life cycle and
 * drawing. Much of the work is deferred: changes mark the transform, the child order or the
 * subtree's camera mask dirty, and the next read or draw recomputes it. Removing a child may leave
 * a null gap in children_ until the list is packed, so code that walks children_ directly has to
 * expect nulls. The running_ flag ties a node to the scheduler and the action manager, where work
 * started on a node outside a running tree waits, paused, until onEnter resumes it.
 */
#include "engine/2d/Node.h"

#include <algorithm>
#include <cmath>

#include "base/QKDebugLog.h"
#include "engine/2d/ActionManager.h"
#include "engine/2d/Camera.h"
#include "engine/2d/Scene.h"
#include "engine/base/MostlySorted.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Services.h"
#include "engine/math/MathUtil.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Renderer.h"

namespace engine {
namespace {

// Grows with every child added or re-ordered: ties of local z keep this order.
std::uint64_t nextOrderOfArrival = 1;

// The product is taken as unsigned and the division rounds down: 128 scaled by 128 is 16384 / 255
// = 64. A factor of 255 leaves the value as it is.
std::uint8_t scaleByte(std::uint8_t value, std::uint8_t factor) {
  return static_cast<std::uint8_t>(static_cast<unsigned>(value) * factor / 255u);
}

// Only the z angle is negated. eulerDegreesFromQuaternion negates it back and relies on this order
// of the product, so the two must change together.
Quaternion quaternionFromEulerDegrees(const Vec3& degrees) {
  Quaternion qz = Quaternion::createFromAxisAngle(Vec3::UNIT_Z, degreesToRadians(-degrees.z));
  Quaternion qy = Quaternion::createFromAxisAngle(Vec3::UNIT_Y, degreesToRadians(degrees.y));
  Quaternion qx = Quaternion::createFromAxisAngle(Vec3::UNIT_X, degreesToRadians(degrees.x));
  return qz * qy * qx;
}

// The inverse of quaternionFromEulerDegrees for y within [−90, 90].
Vec3 eulerDegreesFromQuaternion(const Quaternion& q) {
  float x = std::atan2(2.0f * (q.z * q.y + q.w * q.x), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
  // Rounding can push the sine slightly past 1, where asin would give NaN; hence the clamp.
  float y = std::asin(std::clamp(2.0f * (q.w * q.y - q.z * q.x), -1.0f, 1.0f));
  float z = -std::atan2(2.0f * (q.w * q.z + q.y * q.x), 1.0f - 2.0f * (q.z * q.z + q.y * q.y));
  return {radiansToDegrees(x), radiansToDegrees(y), radiansToDegrees(z)};
}

}  // namespace

Node* Node::create() {
  auto* node = new Node();
  node->init();
  node->autorelease();
  return node;
}

// The services must exist before any node is made. The node holds a reference to both, so its
// destructor can still call them after others have let go.
Node::Node() : scheduler_(services().scheduler), actionManager_(services().actionManager) {
  scheduler_->retain();
  actionManager_->retain();
}

Node::~Node() {
  actionManager_->removeAllActionsFromTarget(this);
  scheduler_->unscheduleAllForTarget(this);
  for (Node* child : children_) {
    if (child == nullptr) continue;
    // A child that something else still holds outlives this node and must not keep a pointer to
    // it. The children get no onExit or cleanup from here.
    child->parent_ = nullptr;
    child->release();
  }
  actionManager_->release();
  scheduler_->release();
}

// --- Tree ---

void Node::addChild(Node* child) { addChild(child, child != nullptr ? child->localZOrder_ : 0); }

// The null test only guards the read of tag_; the full overload logs and drops a null child.
void Node::addChild(Node* child, int localZOrder) {
  addChild(child, localZOrder, child != nullptr ? child->tag_ : INVALID_TAG);
}

// The other overloads end here. The tree takes its own reference to the child, which removal gives
// back; a rejected child is left untouched.
void Node::addChild(Node* child, int localZOrder, int tag) {
  if (child == nullptr || child == this || child->parent_ != nullptr) {
    debugLog("Node::addChild: the child is null, this node, or has a parent already");
    return;
  }
  child->retain();
  // Read before the push, so it is exactly the slot the child is about to take.
  child->indexInParent_ = children_.size();
  children_.push_back(child);
  // The cached union of masks does not include the newcomer yet.
  markSubtreeCameraMaskDirty();
  child->localZOrder_ = localZOrder;
  child->tag_ = tag;
  child->updateOrderOfArrival();
  reorderChildDirty_ = true;
  child->setParent(this);
  if (cascadeOpacity_) child->updateDisplayedOpacity(displayedOpacity_);
  if (cascadeColor_) child->updateDisplayedColor(displayedColor_);
  // Comes last, so an onEnter override finds parent, z, tag and inherited look in place. Under a
  // parent that is not running, the child is entered later by the parent's onEnter.
  if (running_) child->onEnter();
}

// The child leaves and is cleaned up while still in the tree, and is unlinked only then. Without
// cleanup its actions and callbacks stay registered but paused, ready for the node to be added
// again. A caller without a reference of its own must not use the child afterwards.
void Node::removeChild(Node* child, bool cleanup) {
  if (child == nullptr || child->parent_ != this) return;
  if (child->running_) child->onExit();
  if (cleanup) child->cleanup();
  // onExit may have removed it already.
  if (child->parent_ != this) return;
  // Not in the list while every child is being removed (a sibling's release removing it): it
  // goes with the others.
  if (child->indexInParent_ >= children_.size() || children_[child->indexInParent_] != child) return;
  // The index stays exact: gaps and sorts renumber the children.
  children_[child->indexInParent_] = nullptr;
  // The count has to match the nulls in children_, as sorting packs the list only when it is not
  // zero.
  ++childHoles_;
  // Gaps at the end close at once (removing from the back needs no later pass).
  while (!children_.empty() && children_.back() == nullptr) {
    // For example, removing C from [A, null, C] pops two entries, leaves [A] and brings the count
    // back to 0.
    children_.pop_back();
    --childHoles_;
  }
  markSubtreeCameraMaskDirty();
  // The parent link is cleared before the release, which may destroy the child.
  child->setParent(nullptr);
  child->release();
}

// Packs the children in place and keeps their order: [A, null, C] becomes [A, C], and C's index
// goes from 2 to 1. The write position never passes the read position, so no unread child is
// overwritten.
void Node::closeChildGaps() const {
  std::size_t kept = 0;
  for (Node* child : children_) {
    if (child == nullptr) continue;
    child->indexInParent_ = kept;
    children_[kept++] = child;
  }
  children_.resize(kept);
  childHoles_ = 0;
}

void Node::removeChildByTag(int tag, bool cleanup) {
  if (Node* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
  std::vector<Node*> removed;
  // With the list moved aside, the callbacks below see a node without children, and a child they
  // add goes into the fresh list and stays.
  removed.swap(children_);
  childHoles_ = 0;
  markSubtreeCameraMaskDirty();
  for (Node* child : removed) {
    if (child == nullptr) continue;
    if (child->running_) child->onExit();
    if (cleanup) child->cleanup();
    child->setParent(nullptr);
    child->release();
  }
}

// The node may be destroyed before this returns, if the parent held the last reference.
void Node::removeFromParentAndCleanup(bool cleanup) {
  if (parent_ != nullptr) parent_->removeChild(this, cleanup);
}

// Looks at direct children only. When several share a tag, the first in the current order wins,
// and sorting can change which one that is.
Node* Node::getChildByTag(int tag) const {
  for (Node* child : children_) {
    if (child != nullptr && child->tag_ == tag) return child;
  }
  return nullptr;
}

// Null when the topmost node is not a Scene, as for a subtree not yet attached to one.
Scene* Node::getScene() const {
  const Node* root = this;
  while (root->parent_ != nullptr) root = root->parent_;
  return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

void Node::updateOrderOfArrival() { orderOfArrival_ = nextOrderOfArrival++; }

// Goes through the parent, whose child order depends on the value; a node without a parent just
// stores it.
void Node::setLocalZOrder(int localZOrder) {
  if (parent_ != nullptr) {
    parent_->reorderChild(this, localZOrder);
  } else {
    localZOrder_ = localZOrder;
  }
}

// Even with an unchanged z, the child moves behind its siblings of that z. With sorted depths 0,
// 0, 1, giving the second child 0 again needs no sort, while giving the first child 0 does.
void Node::reorderChild(Node* child, int localZOrder) {
  if (child == nullptr || child->parent_ != this) return;
  // While the children stand sorted, a child that keeps its z and already stands last among
  // the siblings of that z keeps its place with the newest arrival: the next draw need not sort
  // them again (a group that gives its members their depths every frame changes the order only
  // when one of them moves past another).
  const bool staysInPlace = !reorderChildDirty_ && childHoles_ == 0 && child->localZOrder_ == localZOrder &&
                            (child->indexInParent_ + 1 == children_.size() ||
                             children_[child->indexInParent_ + 1]->localZOrder_ != localZOrder);
  child->localZOrder_ = localZOrder;
  child->updateOrderOfArrival();
  if (!staysInPlace) reorderChildDirty_ = true;
}

void Node::sortAllChildren() {
  // Gaps go first, even when the order is clean: the comparison below reads through every pointer.
  if (childHoles_ != 0) closeChildGaps();
  if (!reorderChildDirty_) return;
  // The order of arrival is unique, so (z, arrival) is a total order: the result is the
  // stable order by z, without the allocation of std::stable_sort. The children come in last
  // draw's order, mostly still right. Their places were exact before the sort, so only the
  // children that move are told their new one: the others' lines stay clean, and no second
  // pass walks them all.
  sortMostlySorted(
      children_.begin(), children_.end(),
      [](const Node* a, const Node* b) {
        if (a->localZOrder_ != b->localZOrder_) return a->localZOrder_ < b->localZOrder_;
        return a->orderOfArrival_ < b->orderOfArrival_;
      },
      [](std::ptrdiff_t index, Node* child) {
        const auto place = static_cast<std::size_t>(index);
        if (child->indexInParent_ != place) child->indexInParent_ = place;
      });
  reorderChildDirty_ = false;
}

// --- Transform ---

void Node::setPosition(const Vec2& position) {
  position_ = position;
  markTransformDirty();
}

void Node::setPositionZ(float z) {
  positionZ_ = z;
  markTransformDirty();
}

void Node::setPosition3D(const Vec3& position) {
  position_ = Vec2(position.x, position.y);
  positionZ_ = position.z;
  markTransformDirty();
}

void Node::setRotation(float degrees) {
  rotation3D_.z = degrees;
  updateRotationQuat();
}

void Node::setRotation3D(const Vec3& degrees) {
  rotation3D_ = degrees;
  updateRotationQuat();
}

// Here the angles are the source and the quaternion is derived; setRotationQuat works the other
// way round. Only the quaternion enters the transform, so both forms must be updated together.
void Node::updateRotationQuat() {
  rotationQuat_ = quaternionFromEulerDegrees(rotation3D_);
  markTransformDirty();
}

void Node::setRotationQuat(const Quaternion& rotation) {
  rotationQuat_ = rotation;
  rotation3D_ = eulerDegreesFromQuaternion(rotation);
  markTransformDirty();
}

void Node::setScale(float scale) {
  scaleX_ = scaleY_ = scaleZ_ = scale;
  markTransformDirty();
}

// Leaves scaleZ_ as it was, unlike the overload with one argument.
void Node::setScale(float scaleX, float scaleY) {
  scaleX_ = scaleX;
  scaleY_ = scaleY;
  markTransformDirty();
}

void Node::setScaleX(float scaleX) {
  scaleX_ = scaleX;
  markTransformDirty();
}

void Node::setScaleY(float scaleY) {
  scaleY_ = scaleY;
  markTransformDirty();
}

void Node::setScaleZ(float scaleZ) {
  scaleZ_ = scaleZ;
  markTransformDirty();
}

// anchorPointInPoints_ is always the anchor times the content size, so setContentSize computes it
// again too. A size of 200 by 100 with anchor (0.5, 0.5) gives (100, 50).
void Node::setAnchorPoint(const Vec2& anchor) {
  anchorPoint_ = anchor;
  anchorPointInPoints_ = Vec2(contentSize_.width * anchor.x, contentSize_.height * anchor.y);
  markTransformDirty();
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
  ignoreAnchorPointForPosition_ = ignore;
  markTransformDirty();
}

void Node::setContentSize(const Size& size) {
  contentSize_ = size;
  anchorPointInPoints_ = Vec2(size.width * anchorPoint_.x, size.height * anchorPoint_.y);
  markTransformDirty();
}

// The matrix is copied, so the caller's may go away; null switches the extra transform off.
void Node::setAdditionalTransform(const Mat4* transform) {
  hasAdditionalTransform_ = transform != nullptr;
  if (transform != nullptr) additionalTransform_ = *transform;
  markTransformDirty();
}

// Combines translation, rotation, scale, a shift back by the anchor, and any additional transform,
// and keeps the result until the next change.
const Mat4& Node::getNodeToParentTransform() const {
  if (!transformDirty_) return transform_;
  Vec3 translation(position_.x, position_.y, positionZ_);
  if (ignoreAnchorPointForPosition_) {
    // Cancels the anchor shift below: position (10, 20) with anchor points (100, 50) translates by
    // (110, 70), so an unrotated, unscaled node has its bottom-left corner at (10, 20). Rotation
    // and scale still work around the anchor.
    translation += Vec3(anchorPointInPoints_.x, anchorPointInPoints_.y, 0.0f);
  }
  Mat4 transform = Mat4::createTranslation(translation);
  if (!rotationQuat_.isIdentity()) transform.rotate(rotationQuat_);
  if (scaleX_ != 1.0f || scaleY_ != 1.0f || scaleZ_ != 1.0f) transform.scale(scaleX_, scaleY_, scaleZ_);
  if (anchorPointInPoints_.x != 0.0f || anchorPointInPoints_.y != 0.0f) {
    transform.translate(-anchorPointInPoints_.x, -anchorPointInPoints_.y, 0.0f);
  }
  if (hasAdditionalTransform_) transform.multiply(additionalTransform_);
  transform_ = transform;
  transformDirty_ = false;
  return transform_;
}

Mat4 Node::getNodeToParentTransform(const Node* ancestor) const {
  Mat4 transform = getNodeToParentTransform();
  // Each parent is multiplied on the left, so a point passes through the nearest parent first. The
  // ancestor's own transform is left out; an ancestor not on the path gives the same result as
  // null, the transform up to the root.
  for (const Node* p = parent_; p != nullptr && p != ancestor; p = p->parent_) {
    transform = p->getNodeToParentTransform() * transform;
  }
  return transform;
}

Mat4 Node::getNodeToWorldTransform() const { return getNodeToParentTransform(nullptr); }

// The point is taken at z 0, and the z that comes out is dropped.
Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
  Vec3 p = getWorldToNodeTransform().transformPoint(Vec3(worldPoint.x, worldPoint.y, 0.0f));
  return {p.x, p.y};
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
  Vec3 p = getNodeToWorldTransform().transformPoint(Vec3(nodePoint.x, nodePoint.y, 0.0f));
  return {p.x, p.y};
}

// Measures from the anchor instead of the bottom-left corner: with anchor points (100, 50), the
// node point (130, 50) becomes (30, 0).
Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
  return convertToNodeSpace(worldPoint) - anchorPointInPoints_;
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
  return convertToWorldSpace(nodePoint + anchorPointInPoints_);
}

Rect Node::getBoundingBox() const {
  return transformedBounds(getNodeToParentTransform(), Rect(0.0f, 0.0f, contentSize_.width, contentSize_.height));
}

// All four corners are needed, since after a rotation any of them may be the outermost. A unit
// square at the origin turned a quarter anticlockwise gives the rectangle (-1, 0, 1, 1).
Rect Node::transformedBounds(const Mat4& transform, const Rect& rect) {
  const Vec3 corners[4] = {
      transform.transformPoint(Vec3(rect.getMinX(), rect.getMinY(), 0.0f)),
      transform.transformPoint(Vec3(rect.getMaxX(), rect.getMinY(), 0.0f)),
      transform.transformPoint(Vec3(rect.getMinX(), rect.getMaxY(), 0.0f)),
      transform.transformPoint(Vec3(rect.getMaxX(), rect.getMaxY(), 0.0f)),
  };
  float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (const Vec3& corner : corners) {
    minX = std::min(minX, corner.x);
    maxX = std::max(maxX, corner.x);
    minY = std::min(minY, corner.y);
    maxY = std::max(maxY, corner.y);
  }
  return {minX, minY, maxX - minX, maxY - minY};
}

// --- Look ---

void Node::setOpacity(std::uint8_t opacity) {
  realOpacity_ = opacity;
  // A parent that does not cascade counts as 255, which leaves the node's own opacity unchanged.
  updateDisplayedOpacity(parent_ != nullptr && parent_->cascadeOpacity_ ? parent_->displayedOpacity_ : 255);
}

// The node's own value stays in realOpacity_, and only the product is passed on. A node of 128
// under a displayed 128 shows 64, and its child of 255 then shows 64 too if the node cascades.
void Node::updateDisplayedOpacity(std::uint8_t parentOpacity) {
  displayedOpacity_ = scaleByte(realOpacity_, parentOpacity);
  if (cascadeOpacity_) {
    for (Node* child : getChildren()) child->updateDisplayedOpacity(displayedOpacity_);
  }
}

void Node::setCascadeOpacityEnabled(bool enabled) {
  if (cascadeOpacity_ == enabled) return;
  cascadeOpacity_ = enabled;
  // Switching the cascade off passes 255 down, which returns each child to its own opacity.
  std::uint8_t passed = enabled ? displayedOpacity_ : 255;
  for (Node* child : getChildren()) child->updateDisplayedOpacity(passed);
}

void Node::setColor(const Color3B& color) {
  realColor_ = color;
  updateDisplayedColor(parent_ != nullptr && parent_->cascadeColor_ ? parent_->displayedColor_ : Color3B::WHITE);
}

// Works like opacity, channel by channel; white is the neutral parent colour.
void Node::updateDisplayedColor(const Color3B& parentColor) {
  displayedColor_ = Color3B(scaleByte(realColor_.r, parentColor.r), scaleByte(realColor_.g, parentColor.g),
                            scaleByte(realColor_.b, parentColor.b));
  if (cascadeColor_) {
    for (Node* child : getChildren()) child->updateDisplayedColor(displayedColor_);
  }
}

void Node::setCascadeColorEnabled(bool enabled) {
  if (cascadeColor_ == enabled) return;
  cascadeColor_ = enabled;
  Color3B passed = enabled ? displayedColor_ : Color3B::WHITE;
  for (Node* child : getChildren()) child->updateDisplayedColor(passed);
}

void Node::setCameraMask(unsigned short mask, bool applyChildren) {
  cameraMask_ = mask;
  // Only this node and its ancestors need marking, as their unions contain this mask; descendants
  // do not depend on it.
  markSubtreeCameraMaskDirty();
  if (applyChildren) {
    for (Node* child : getChildren()) child->setCameraMask(mask, true);
  }
}

void Node::markSubtreeCameraMaskDirty() {
  // A dirty node's ancestors are dirty too, so the walk stops at the first dirty one.
  for (Node* node = this; node != nullptr && !node->subtreeCameraMaskDirty_; node = node->parent_) {
    node->subtreeCameraMaskDirty_ = true;
  }
}

// The union of this node's mask and those of all its descendants: mask 1 with a child of mask 2
// gives 3. The children are brought up to date before this node is marked clean, so a clean node
// has no dirty descendant, which markSubtreeCameraMaskDirty relies on to stop early.
unsigned short Node::getSubtreeCameraMask() const {
  if (subtreeCameraMaskDirty_) {
    unsigned short mask = cameraMask_;
    for (const Node* child : children_) {
      if (child != nullptr) mask = static_cast<unsigned short>(mask | child->getSubtreeCameraMask());
    }
    subtreeCameraMask_ = mask;
    subtreeCameraMaskDirty_ = false;
  }
  return subtreeCameraMask_;
}

void Node::setGLProgram(GLProgram* program) {
  setGLProgramState(program != nullptr ? GLProgramState::getOrCreateWithGLProgram(program) : nullptr);
}

GLProgram* Node::getGLProgram() const { return programState_ ? programState_->getGLProgram() : nullptr; }

void Node::setGLProgramState(GLProgramState* state) { programState_.reset(state); }

// --- Life cycle ---

void Node::onEnter() {
  // Set first: children added from here on are entered by addChild.
  running_ = true;
  // A snapshot, as a child's onEnter may add or remove siblings.
  const std::vector<Node*>& current = getChildren();
  // The snapshot holds references, so a child removed by a sibling's callback stays alive until
  // the loop is done.
  std::vector<RefPtr<Node>> children(current.begin(), current.end());
  for (const RefPtr<Node>& child : children) {
    // Checked again for each child, as an earlier callback may have removed it or entered it
    // already.
    if (child->parent_ == this && !child->running_) child->onEnter();
  }
  resume();
}

void Node::onExit() {
  pause();
  // Cleared before the children leave, so a child added by one of their callbacks is not entered,
  // and an action started on this node begins paused.
  running_ = false;
  const std::vector<Node*>& current = getChildren();
  std::vector<RefPtr<Node>> children(current.begin(), current.end());
  for (const RefPtr<Node>& child : children) {
    if (child->parent_ == this && child->running_) child->onExit();
  }
}

// Drops the actions and callbacks of the whole subtree for good, where onExit only pauses them.
void Node::cleanup() {
  stopAllActions();
  unscheduleAllCallbacks();
  // By index, re-reading the size: a clean-up override may remove siblings.
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (Node* child = children_[i]) child->cleanup();
  }
}

void Node::pause() {
  scheduler_->pauseTarget(this);
  actionManager_->pauseTarget(this);
}

void Node::resume() {
  scheduler_->resumeTarget(this);
  actionManager_->resumeTarget(this);
}

// --- Scheduling ---

void Node::scheduleUpdateWithPriority(int priority) { scheduler_->scheduleUpdate(this, priority, !running_); }

void Node::unscheduleUpdate() { scheduler_->unscheduleUpdate(this); }

// The !running_ argument registers the callback as paused while the node is outside a running
// tree; resume, called by onEnter, starts it.
void Node::schedule(std::function<void(float)> callback, float interval, const std::string& key) {
  scheduler_->schedule(std::move(callback), this, interval, Scheduler::REPEAT_FOREVER, 0.0f, !running_, key);
}

void Node::schedule(std::function<void(float)> callback, float interval, unsigned repeat, float delay,
                    const std::string& key) {
  scheduler_->schedule(std::move(callback), this, interval, repeat, delay, !running_, key);
}

// Interval and repeat count are both 0, so the delay alone decides when the single call comes.
void Node::scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key) {
  scheduler_->schedule(std::move(callback), this, 0.0f, 0, delay, !running_, key);
}

void Node::unschedule(const std::string& key) { scheduler_->unschedule(key, this); }

EventDispatcher* Node::getEventDispatcher() const { return services().eventDispatcher; }

bool Node::isScheduled(const std::string& key) const { return scheduler_->isScheduled(key, const_cast<Node*>(this)); }

void Node::unscheduleAllCallbacks() { scheduler_->unscheduleAllForTarget(this); }

// --- Actions ---

Action* Node::runAction(Action* action) {
  // On a node that is not running, the action is added paused and waits for onEnter.
  actionManager_->addAction(action, this, !running_);
  return action;
}

void Node::stopAllActions() { actionManager_->removeAllActionsFromTarget(this); }

void Node::stopAction(Action* action) { actionManager_->removeAction(action); }

void Node::stopActionByTag(int tag) { actionManager_->removeActionByTag(tag, this); }

Action* Node::getActionByTag(int tag) const { return actionManager_->getActionByTag(tag, this); }

std::size_t Node::getNumberOfRunningActions() const { return actionManager_->getNumberOfRunningActionsInTarget(this); }

// --- Drawing ---

bool Node::isVisitableByVisitingCamera() const {
  const Camera* camera = Camera::getVisitingCamera();
  // Without a visiting camera every node passes, whatever its mask.
  return camera == nullptr || (static_cast<unsigned>(camera->getCameraFlag()) & cameraMask_) != 0;
}

bool Node::isSubtreeVisitableByVisitingCamera() const {
  const Camera* camera = Camera::getVisitingCamera();
  // Tests the union, so a node this camera does not draw is still walked when a descendant may be
  // drawn.
  return camera == nullptr || (static_cast<unsigned>(camera->getCameraFlag()) & getSubtreeCameraMask()) != 0;
}

void Node::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) {
  if (!visible_ || !isSubtreeVisitableByVisitingCamera()) return;
  // Has to be read before getNodeToParentTransform below, which clears transformDirty_. The flag
  // travels down, so descendants of a moved node learn of the move.
  std::uint32_t flags = parentFlags | (transformDirty_ ? FLAGS_TRANSFORM_DIRTY : 0u);
  // Always recomputed: the same node is visited under different parents' transforms
  // (cameras' passes, render textures), so a cached world transform would go stale.
  visitWithTransform(renderer, parentTransform * getNodeToParentTransform(), flags);
}

void Node::visitWithTransform(Renderer* renderer, const Mat4& modelView, std::uint32_t flags) {
  modelViewTransform_ = modelView;
  Services& shared = services();
  shared.matrixStack(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW).push();
  // The no-argument visit takes its parent transform from the top of this stack, so one called
  // during a draw is placed relative to this node.
  shared.matrixStack(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW).load(modelViewTransform_);

  bool drawSelf = isVisitableByVisitingCamera();
  // The two loops below need the children sorted by z, as the first stops at the first child that
  // is not negative.
  sortAllChildren();
  // Once a quit has come the frame is never shown: a scene of thousands of entities is not
  // walked to the end first, however they are grouped.
  // By index, re-reading the size: a visit override may add children, and a removal
  // leaves a gap (null) until the list is read again.
  std::size_t i = 0;
  for (; i < children_.size(); ++i) {
    Node* child = children_[i];
    if (child == nullptr) continue;
    // Leaves i at this child for the second loop. With depths -2, -1, 0, 3 the first two are
    // drawn, then the node itself, then the other two on top.
    if (child->localZOrder_ >= 0) break;
    if (renderer->frameCutByQuit()) break;
    child->visit(renderer, modelViewTransform_, flags);
  }
  if (drawSelf) draw(renderer, modelViewTransform_, flags);
  for (; i < children_.size(); ++i) {
    // Breaks instead of returning, so the matrix pushed above is still popped.
    if (renderer->frameCutByQuit()) break;
    if (Node* child = children_[i]) child->visit(renderer, modelViewTransform_, flags);
  }

  shared.matrixStack(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW).pop();
}

void Node::visit() {
  Services& shared = services();
  Mat4 parentTransform = shared.matrixStack(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW).top();
  // Nothing is known here about what changed above this node, so the whole subtree is told that
  // its transform is dirty.
  visit(shared.renderer, parentTransform, FLAGS_TRANSFORM_DIRTY);
}

}  // namespace engine
