// The entity node of an entity asset: it shows an asset in the 3D scene and carries the
// behaviour components of that asset in its own container, initialised once the scene has
// attached it, started by the scene and updated with the entity every frame. The asset's look,
// its boxes and its physics bodies come with the components that make them.
#pragma once

#include <memory>
#include <vector>

#include "engine/math/AABB.h"
#include "engine/math/OBB.h"
#include "engine/math/Ray.h"
#include "world3d/QKEntityCc.h"

class QKComponentContainer;
class QKBaseModelObject;
class QKModelEntityAsset;
class QKModelObjectEntityProxy;
class QKScenePhysicsWorld;
class QKSprite3D;

class QKEntityAssetCc : public QKEntityCc {
 public:
  // Autoreleased.
  // `frame` is what the entity and its components read of the running scene (null outside one).
  static QKEntityAssetCc* create(const std::shared_ptr<QKModelEntityAsset>& model, QKScreenScene3D* scene,
                                 const QKSceneFrame* frame = nullptr);
  // The entity an interface screen shows for an entity-proxy object: the proxy's entity asset,
  // placed where the object is (its position, rotation, scale and depth at animation 0) and
  // following the object's animation curves. Null without an entity asset. Autoreleased.
  static QKEntityAssetCc* createForProxy(const std::shared_ptr<QKModelObjectEntityProxy>& proxy);

  // Initialises the components.
  void onSpawn() override;
  // The curves, the components (one fixed step), then a proxy's animated transform.
  void update(float dt) override;
  // A proxy's: the object's curves of the current animation at its clock (advanced by dt) are
  // added to what the node holds without them; nothing is written while they stay the same.
  void updateAnimatedTransform(float dt);
  // A proxy's: switches to the animation at its start, keeping what the node holds beyond the
  // current animation's curves.
  void applyModelTransform(int animationId);
  int animationId() const { return animationId_; }
  // True for the entity of an interface screen's entity-proxy object.
  bool shownByObject() const { return proxy_ != nullptr; }
  // In the scene's shadow-map pass, the 3D models that cast no shadow or blend are left out.
  void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, std::uint32_t parentFlags) override;
  // The node's, then every component's.
  void setGlobalZOrder(float order) override;
  // On: every 3D model takes its own "Receive Shadow" again; off: none receives, their own
  // flags kept.
  void setShadowsEnabled(bool enabled);

  // Boxes in model units: the merge of the 3D models' boxes in the entity's space (empty
  // without any), then through the node's own transform, then through each ancestor's too (the
  // axis-aligned box is boxed again at every level).
  engine::AABB localAABB() const;
  engine::AABB transformedAABB() const;
  engine::OBB transformedOBB() const;
  engine::AABB worldAABB() const;
  engine::OBB worldOBB() const;
  // Whether the ray (in scene units) meets the world box of any 3D model; `distance` gets the
  // nearest meeting, or the largest float.
  bool rayIntersection(const engine::Ray& ray, float* distance) const;

  QKComponentContainer& components() const { return *components_; }
  std::shared_ptr<QKModelEntityAsset> entityAssetModel() const;

  // The world the entity's bodies live in; null takes them out of it (before the world goes).
  void setPhysicsWorld(QKScenePhysicsWorld* world) { physicsWorld_ = world; }
  QKScenePhysicsWorld* physicsWorld() const { return physicsWorld_; }

 protected:
  QKEntityAssetCc(const std::shared_ptr<QKModelEntityAsset>& model, QKScreenScene3D* scene, const QKSceneFrame* frame);
  ~QKEntityAssetCc() override;

 private:
  bool inShadowPass() const;
  struct ProxyBase {
    engine::Vec2 position;
    float rotation;
    engine::Vec2 scale;
  };
  // What the node holds without the current animation's curves at the current time.
  ProxyBase proxyBase() const;

  // A frame reaches it through the frame record, which holds its place.
  std::unique_ptr<QKComponentContainer> components_;
  std::shared_ptr<QKBaseModelObject> proxy_;
  QKScenePhysicsWorld* physicsWorld_ = nullptr;
  // The models hidden for the shadow pass being drawn, kept to spare the allocation.
  std::vector<QKSprite3D*> hiddenForShadows_;
  int animationId_ = 0;
  float animationClock_ = 0.0f;
  engine::Vec2 lastPosition_;
  float lastRotation_ = 0.0f;
  engine::Vec2 lastScale_;
};
