// The container of behaviour components that every asset entity and every 3D scene owns. It
// builds the runtime components from the component models of its owner model (sub-components
// right after their parent, depth first), runs their init, start and update in that order (the
// physics components start after all the others), takes components out on request, and routes
// the signals a component sends along one of its outputs to the components of the same
// container that registered the connected inputs.
#pragma once

#include <jsapi.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/math/Size.h"
#include "engine/math/Vec2.h"
#include "engine/math/Vec3.h"
#include "world3d/QKScene3DSeams.h"

class QKBaseAttribute;
class QKComponent;
class QKEntityCc;
class QKEntityModelPart;
class QKModel;
class QKScreenScene3D;

class QKCompound : public QKComponentContainer {
 public:
  // Builds and attaches the components of the owner model (none for an empty one); none is
  // initialised or started yet. `entity` is null for the scene's own container.
  QKCompound(std::shared_ptr<QKModel> owner, QKScreenScene3D* scene, QKEntityCc* entity);
  // Lets every component go (releaseComponents).
  ~QKCompound() override;
  QKCompound(const QKCompound&) = delete;
  QKCompound& operator=(const QKCompound&) = delete;

  // The component of the model (attached and appended), then those of its component children,
  // depth first, whether or not the model itself made one. The model's own, or null.
  QKComponent* addComponent(const std::shared_ptr<QKModel>& model);
  // Attaches a component made elsewhere and appends it; the container takes its reference.
  void adoptComponent(QKComponent* component);
  // A new "Animation", "3D Model" or "If Collide" component of that name (its model belongs to
  // it alone), initialised, started and enabled at once, with the entity's global z order;
  // null for any other kind.
  virtual QKComponent* createComponentByName(const std::string& kind, const std::string& name);
  // Marks the component; the next update deletes it. Physics components stay for the life of
  // the container; components of another container are ignored.
  virtual void removeComponent(QKComponent* component);
  QKComponent* componentByName(const std::string& name) const;
  // The components that give the entity its boxes (3D models and sprite animations), in the
  // order they were added; a removed one leaves the list at once.
  const std::vector<QKEntityModelPart*>& modelParts() const override { return modelParts_; }
  void setComponentsGlobalZOrder(float order) override;
  // In list order, components that the hooks add included.
  void runRemoveHooks() override;
  void releaseComponents() override;

  void initComponents() override;
  void startComponents() override;
  // Deletes the removed components, then updates the others in list order.
  void updateComponents(float dt) override;
  // The frame size of the window; (0, 0) without one.
  static engine::Size currentFrameSize();
  // Whether the updates of script components compare the frame size with the one each saw
  // last. While a container updates components that all saw the size it has now, false: in most
  // frames the comparison then costs nothing, where each component's own record is one more
  // piece of memory to fetch. True outside a container's update.
  static bool frameSizeMayHaveChanged();
  // The frame size the components saw becomes unknown: the next update has every script
  // component compare it with its own (a component that starts records the size of its start).
  void forgetFrameSize() { lastFrameSize_ = kUnknownFrameSize; }
  std::size_t componentCount() const override { return components_.size(); }
  const std::vector<QKComponent*>& components() const { return components_; }

  // The first registration of an input wins.
  void registerInput(const QKBaseAttribute* input, QKComponent* component);
  // Each delivers the value to the component that registered each attribute connected to the
  // output, in the output's connection order; attributes nobody here registered are skipped.
  void sendValue(const QKBaseAttribute* output, JS::HandleValue value);
  void sendBool(const QKBaseAttribute* output, bool value);
  void sendFloat(const QKBaseAttribute* output, float value);
  void sendVec2(const QKBaseAttribute* output, const engine::Vec2& value);
  void sendVec3(const QKBaseAttribute* output, const engine::Vec3& value);
  void sendComponent(const QKBaseAttribute* output, QKComponent* value);
  void sendEntity(const QKBaseAttribute* output, QKEntityCc* value);

  const std::shared_ptr<QKModel>& ownerModel() const { return owner_; }
  QKScreenScene3D* scene() const { return scene_; }
  QKEntityCc* entity() const { return entity_; }

 private:
  template <class Deliver>
  void send(const QKBaseAttribute* output, Deliver&& deliver);
  void forget(QKComponent* component);
  // Releases a component taken out of the list, and counts one made by a script out.
  void letGo(QKComponent* component);
  void forgetModelPart(QKComponent* component);

  static constexpr engine::Size kUnknownFrameSize{-1.0f, -1.0f};

  // The first components and their idle marks (which the components keep up), held again after
  // every change of the list.
  void holdFirstComponents();

  // What every frame reads comes first, in the object's first cache line: with a few
  // components, the update reads nothing else of the container, nor anything of an idle
  // component.
  static constexpr std::uint32_t kHeldCount = 5;
  bool removalsPending_ = false;  // a component was marked since the last sweep
  std::uint8_t heldIdle_ = 0;     // bit i: held_[i] is idle
  // The window's frame size at the last update, which every component updated then saw.
  engine::Size lastFrameSize_ = kUnknownFrameSize;
  // components_.size() while it is at most kHeldCount (held_ holds them), else kHeldCount + 1.
  std::uint32_t heldSize_ = 0;
  std::array<QKComponent*, kHeldCount> held_{};
  std::vector<QKComponent*> components_;  // one reference each
  std::shared_ptr<QKModel> owner_;
  QKScreenScene3D* scene_;
  QKEntityCc* entity_;
  // The scene's count of the components scripts made (none outside a 3D scene).
  std::shared_ptr<std::size_t> scriptComponents_;
  // The registered inputs, ordered by attribute: one block for the entity's few inputs, where a
  // hash table took one for its buckets and one for every input.
  using Route = std::pair<const QKBaseAttribute*, QKComponent*>;
  std::vector<Route> routes_;
  std::vector<QKEntityModelPart*> modelParts_;
};

// Installs the container maker for the 3D scene and its entities. The program calls it once at
// start.
void installComponents();
