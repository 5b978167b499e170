// The scene-graph node: a transform, children, drawing order, colour, and its share of the
// scheduler and the action manager.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/math/Color.h"
#include "engine/math/Mat4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Rect.h"
#include "engine/math/Size.h"
#include "engine/math/Vec2.h"
#include "engine/math/Vec3.h"

namespace engine {

class Action;
class ActionManager;
class EventDispatcher;
class GLProgram;
class GLProgramState;
class Renderer;
class Scene;
class Scheduler;

// Coordinates are design points, y up. The position is where the anchor point sits in the
// parent's space; the anchor is a fraction of the content size. The 2D rotation is in
// degrees, clockwise. The transform to the parent is
//   translate(position) · rotate · scale · translate(−anchor in points) · additional,
// so an additional transform acts in the node's own space, on top of the rest.
//
// Children are kept in the order they were added and sorted by local z before they are
// drawn (equal z keep their order), so a walk by index that re-reads the count while
// adding children reaches every child once. Children with negative z are drawn before
// their parent, the others after it. Removing a child costs the same wherever it stands:
// the list closes its gaps once, at the next read.
//
// A node starts on a cache line, so that the fields at its front (what a parent's sort of its
// children and the walks over many siblings read) lie in one line whatever the allocator
// hands out.
class alignas(64) Node : public Ref {
 public:
  static constexpr int INVALID_TAG = -1;
  // Flags passed down a visit.
  static constexpr std::uint32_t FLAGS_TRANSFORM_DIRTY = 1;
  static constexpr std::uint32_t FLAGS_CONTENT_SIZE_DIRTY = 2;
  // Set by 3D nodes (Sprite3D, BillBoard) for their subtree: quads drawn below them are
  // depth-tested and sorted with the 3D commands.
  static constexpr std::uint32_t FLAGS_RENDER_AS_3D = 8;

  // A new empty node, autoreleased.
  static Node* create();
  virtual bool init() { return true; }

  // --- Tree ---
  // Retains the child. A child that has a parent already is refused.
  virtual void addChild(Node* child);
  virtual void addChild(Node* child, int localZOrder);
  virtual void addChild(Node* child, int localZOrder, int tag);
  // With clean-up the child's actions and schedules stop (recursively).
  virtual void removeChild(Node* child, bool cleanup = true);
  void removeChildByTag(int tag, bool cleanup = true);
  virtual void removeAllChildrenWithCleanup(bool cleanup);
  void removeAllChildren() { removeAllChildrenWithCleanup(true); }
  // With clean-up; a node that hides something of its own first replaces it.
  virtual void removeFromParent() { removeFromParentAndCleanup(true); }
  void removeFromParentAndCleanup(bool cleanup);

  // In the order they were added until a draw (or sortAllChildren) sorts them by local z.
  const std::vector<Node*>& getChildren() const {
    if (childHoles_ != 0) closeChildGaps();
    return children_;
  }
  std::size_t getChildrenCount() const { return children_.size() - childHoles_; }
  // Where the node stands among its parent's children: of two siblings, the one with the
  // smaller number comes first in getChildren(). Read without closing the list's gaps.
  std::size_t getIndexInParent() const { return indexInParent_; }
  // The first child with the tag, or null.
  Node* getChildByTag(int tag) const;
  Node* getParent() const { return parent_; }
  // Called by addChild and removeChild; overriding classes call this base.
  virtual void setParent(Node* parent) { parent_ = parent; }
  // The scene at the root of this node's tree, or null.
  Scene* getScene() const;

  int getTag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }

  // Changing the local z moves the node behind its siblings of the same z.
  virtual void setLocalZOrder(int localZOrder);
  int getLocalZOrder() const { return localZOrder_; }
  void reorderChild(Node* child, int localZOrder);
  // Sorts the children by local z (a stable order) when something changed.
  void sortAllChildren();
  // Grows with every child added or re-ordered: the tie-break of equal local z.
  std::uint64_t getOrderOfArrival() const { return orderOfArrival_; }
  // Draw commands are ordered by global z first, then by visit order.
  virtual void setGlobalZOrder(float globalZOrder) { globalZOrder_ = globalZOrder; }
  float getGlobalZOrder() const { return globalZOrder_; }

  // --- Transform ---
  virtual void setPosition(const Vec2& position);
  void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
  const Vec2& getPosition() const { return position_; }
  void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
  void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
  float getPositionX() const { return position_.x; }
  float getPositionY() const { return position_.y; }
  virtual void setPositionZ(float z);
  float getPositionZ() const { return positionZ_; }
  virtual void setPosition3D(const Vec3& position);
  virtual Vec3 getPosition3D() const { return {position_.x, position_.y, positionZ_}; }

  // Degrees, clockwise about the z axis; keeps the x and y angles.
  virtual void setRotation(float degrees);
  float getRotation() const { return rotation3D_.z; }
  // Euler angles in degrees. The rotation is q(z axis, −z) · q(y axis, y) · q(x axis, x):
  // the z angle turns clockwise like the 2D rotation.
  virtual void setRotation3D(const Vec3& degrees);
  virtual Vec3 getRotation3D() const { return rotation3D_; }
  // The Euler angles read back are those of the quaternion (y within [−90, 90]).
  virtual void setRotationQuat(const Quaternion& rotation);
  Quaternion getRotationQuat() const { return rotationQuat_; }

  virtual void setScale(float scale);
  void setScale(float scaleX, float scaleY);
  virtual void setScaleX(float scaleX);
  virtual void setScaleY(float scaleY);
  virtual void setScaleZ(float scaleZ);
  // The x scale (the common scale when x and y are equal).
  float getScale() const { return scaleX_; }
  float getScaleX() const { return scaleX_; }
  float getScaleY() const { return scaleY_; }
  float getScaleZ() const { return scaleZ_; }

  virtual void setAnchorPoint(const Vec2& anchor);
  const Vec2& getAnchorPoint() const { return anchorPoint_; }
  const Vec2& getAnchorPointInPoints() const { return anchorPointInPoints_; }
  // When set, the position places the bottom-left corner instead of the anchor (scenes
  // and layers); rotation and scale still turn about the anchor.
  void setIgnoreAnchorPointForPosition(bool ignore);
  bool isIgnoreAnchorPointForPosition() const { return ignoreAnchorPointForPosition_; }

  virtual void setContentSize(const Size& size);
  const Size& getContentSize() const { return contentSize_; }

  // Applied on the right of the node-to-parent transform; null removes it.
  void setAdditionalTransform(const Mat4* transform);
  void setAdditionalTransform(const Mat4& transform) { setAdditionalTransform(&transform); }

  virtual const Mat4& getNodeToParentTransform() const;
  // Up to the root, or up to (not including) `ancestor`.
  Mat4 getNodeToParentTransform(const Node* ancestor) const;
  Mat4 getNodeToWorldTransform() const;
  Mat4 getParentToNodeTransform() const { return getNodeToParentTransform().getInversed(); }
  Mat4 getWorldToNodeTransform() const { return getNodeToWorldTransform().getInversed(); }
  Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
  Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
  // The same, measured from the anchor point instead of the bottom-left corner.
  Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
  Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
  // The content rectangle in the parent's space (the box around its transformed corners).
  virtual Rect getBoundingBox() const;
  // The axis-aligned box around the rectangle's corners taken through the transform.
  static Rect transformedBounds(const Mat4& transform, const Rect& rect);

  // --- Look ---
  virtual void setVisible(bool visible) { visible_ = visible; }
  virtual bool isVisible() const { return visible_; }

  // 0 (transparent) to 255. The displayed opacity is the node's own times its parent's
  // displayed one / 255 when the parent passes opacity on (cascade), else its own.
  virtual void setOpacity(std::uint8_t opacity);
  std::uint8_t getOpacity() const { return realOpacity_; }
  std::uint8_t getDisplayedOpacity() const { return displayedOpacity_; }
  virtual void updateDisplayedOpacity(std::uint8_t parentOpacity);
  // Off by default: only nodes whose children are parts of one thing (labels, menu
  // items) pass their opacity and colour on.
  virtual void setCascadeOpacityEnabled(bool enabled);
  bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }

  // A tint; white leaves the content as it is.
  virtual void setColor(const Color3B& color);
  const Color3B& getColor() const { return realColor_; }
  const Color3B& getDisplayedColor() const { return displayedColor_; }
  virtual void updateDisplayedColor(const Color3B& parentColor);
  virtual void setCascadeColorEnabled(bool enabled);
  bool isCascadeColorEnabled() const { return cascadeColor_; }

  // A camera draws the node when (mask & camera flag) != 0. New nodes have mask 1, the
  // default camera's flag.
  virtual void setCameraMask(unsigned short mask, bool applyChildren = true);
  unsigned short getCameraMask() const { return cameraMask_; }
  // The masks of the node and all its descendants together: a camera whose flag is not
  // in it skips the whole subtree, without computing a transform.
  unsigned short getSubtreeCameraMask() const;

  // The program the node draws with (the shared state of the program).
  void setGLProgram(GLProgram* program);
  // The name older game code uses for setGLProgram.
  void setShaderProgram(GLProgram* program) { setGLProgram(program); }
  GLProgram* getGLProgram() const;
  virtual void setGLProgramState(GLProgramState* state);
  GLProgramState* getGLProgramState() const { return programState_.get(); }

  // --- Data ---
  // Retained by the node.
  void setUserObject(Ref* object) { userObject_.reset(object); }
  Ref* getUserObject() const { return userObject_.get(); }
  // Not owned.
  void setUserData(void* data) { userData_ = data; }
  void* getUserData() const { return userData_; }

  // --- Life cycle ---
  // When the node joins the running scene (also when added to a running parent): its
  // children enter, its actions and schedules resume. Overrides call this base.
  virtual void onEnter();
  // When it leaves: schedules and actions pause, children exit.
  virtual void onExit();
  // Stops the node's actions and removes its schedules, recursively.
  virtual void cleanup();
  bool isRunning() const { return running_; }
  // Holds the node's actions and schedules.
  virtual void pause();
  virtual void resume();

  // --- Scheduling ---
  virtual void update(float /*dt*/) {}
  // update(dt) every frame while the node runs.
  void scheduleUpdate() { scheduleUpdateWithPriority(0); }
  void scheduleUpdateWithPriority(int priority);
  void unscheduleUpdate();
  void schedule(std::function<void(float)> callback, float interval, const std::string& key);
  void schedule(std::function<void(float)> callback, float interval, unsigned repeat, float delay,
                const std::string& key);
  // One call after `delay` seconds.
  void scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key);
  void unschedule(const std::string& key);
  bool isScheduled(const std::string& key) const;
  void unscheduleAllCallbacks();
  Scheduler* getScheduler() const { return scheduler_; }
  // The director's event dispatcher.
  EventDispatcher* getEventDispatcher() const;

  // --- Actions ---
  // Starts the action on this node; returns it.
  Action* runAction(Action* action);
  void stopAllActions();
  void stopAction(Action* action);
  void stopActionByTag(int tag);
  Action* getActionByTag(int tag) const;
  std::size_t getNumberOfRunningActions() const;
  ActionManager* getActionManager() const { return actionManager_; }

  // --- Drawing ---
  // The one visit entry of the engine: a parent's visit, a camera's pass and the legacy
  // visit() all come here, so overriding classes see every visit. While the children are
  // visited, the director's model-view top is this node's world transform. An invisible
  // node, and a node none of whose subtree the visiting camera draws, returns at once; so a
  // node whose visit draws more than its children (a pass over other content) carries the
  // camera mask of what it draws.
  virtual void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags);
  // The legacy form: visits with the director's renderer and current model-view matrix.
  void visit();
  // Queues this node's own drawing; `transform` is its world (model-view) transform.
  virtual void draw(Renderer* /*renderer*/, const Mat4& /*transform*/, std::uint32_t /*flags*/) {}
  // True when the camera now drawing (if any) takes this node by its mask.
  bool isVisitableByVisitingCamera() const;
  // True when the camera now drawing (if any) takes this node or one of its descendants.
  bool isSubtreeVisitableByVisitingCamera() const;
  // The world transform of the node's last visit.
  const Mat4& getModelViewTransform() const { return modelViewTransform_; }

 protected:
  Node();
  ~Node() override;

  // Drops the gaps removals left in children_ (renumbering the children).
  void closeChildGaps() const;

  // Marks the cached node-to-parent transform stale.
  void markTransformDirty() { transformDirty_ = true; }
  void updateRotationQuat();
  // Sets the order number that places the node last among siblings of equal z.
  void updateOrderOfArrival();
  // The rest of a visit once the node's world transform is known: the model-view stack,
  // the children in order and the node's own draw. Nodes that place themselves (bill
  // boards) compute their own transform and call this.
  void visitWithTransform(Renderer* renderer, const Mat4& modelView, std::uint32_t flags);
  // The subtree masks of this node and its ancestors must be computed again.
  void markSubtreeCameraMaskDirty();

  // What the parent's sort of its children and the walks over many siblings read, together
  // at the front of the node: one cache line for each child.
  Node* parent_ = nullptr;
  // Where this node stands in its parent's children_ (kept exact through gaps and sorts).
  std::size_t indexInParent_ = 0;
  int localZOrder_ = 0;
  std::uint64_t orderOfArrival_ = 0;
  Vec2 position_;
  float positionZ_ = 0.0f;  // set with the position by 3D nodes

  // Retained. A removed child leaves a null gap until the next read closes the gaps, so
  // removing many children one by one costs one pass over the list.
  mutable std::vector<Node*> children_;
  mutable std::size_t childHoles_ = 0;
  bool reorderChildDirty_ = false;

  Scheduler* scheduler_;
  ActionManager* actionManager_;

  Vec3 rotation3D_;
  Quaternion rotationQuat_;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  float scaleZ_ = 1.0f;
  mutable bool transformDirty_ = true;  // beside what a transform's setters write
  Vec2 anchorPoint_;
  Vec2 anchorPointInPoints_;
  Size contentSize_;
  bool ignoreAnchorPointForPosition_ = false;
  bool hasAdditionalTransform_ = false;
  Mat4 additionalTransform_;
  mutable Mat4 transform_;
  Mat4 modelViewTransform_;

  bool visible_ = true;
  std::uint8_t realOpacity_ = 255;
  std::uint8_t displayedOpacity_ = 255;
  Color3B realColor_ = Color3B::WHITE;
  Color3B displayedColor_ = Color3B::WHITE;
  bool cascadeOpacity_ = false;
  bool cascadeColor_ = false;
  unsigned short cameraMask_ = 1;
  mutable unsigned short subtreeCameraMask_ = 1;
  mutable bool subtreeCameraMaskDirty_ = false;
  RefPtr<GLProgramState> programState_;

  int tag_ = INVALID_TAG;
  float globalZOrder_ = 0.0f;

  RefPtr<Ref> userObject_;
  void* userData_ = nullptr;
  bool running_ = false;
};

}  // namespace engine
