// The 2D object of a group model: each frame, with auto depth sorting on, it gives its member
// objects (and the characters, when the group holds a character placeholder) local z orders by
// their position, so that nearer objects cover farther ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "model/QKModelConsumer.h"
#include "world2d/QKPObject.h"

class QKModelObjectGroup;

class QKPObjectGroup : public QKPObject, private QKModelConsumer {
 public:
  static QKPObjectGroup* create(const std::shared_ptr<QKModelObjectGroup>& model);
  ~QKPObjectGroup() override;

  // The depth sort; a group runs no components and walks no children of its own.
  void update(float dt) override;

  // Every object with a model tells the groups when it is made and when it goes: the groups
  // of its model's parents take it in or let it go.
  static void objectMade(QKPObject* object);
  static void objectGone(QKPObject* object) noexcept;

 protected:
  explicit QKPObjectGroup(const std::shared_ptr<QKModelObjectGroup>& model);

 private:
  // The group model's children come and go: their objects join or leave.
  void childAdded(const std::shared_ptr<QKModel>& model, const std::shared_ptr<QKModel>& child) override;
  void childRemoved(const std::shared_ptr<QKModel>& model, const std::shared_ptr<QKModel>& child) override;
  void childrenRemoved(const std::shared_ptr<QKModel>& model,
                       const std::vector<std::shared_ptr<QKModel>>& children) override;
  void join(QKPObject* object);
  void leave(const QKPObject* object) noexcept;
  // Closes the slots the leavers freed, keeping the order of the others.
  void closeFreeSlots() noexcept;
  void detach() noexcept;

  std::shared_ptr<QKModelObjectGroup> group_;
  // Each object built from one of the group model's children, with its sort key and its place
  // among the game field's children, read once a frame: the sort compares entries that lie side
  // by side instead of fetching two objects for every comparison. An object that is not on the
  // game field this frame has no place. A slot keeps its entry until the object leaves; a
  // freed slot (no object) waits for the next joiner.
  struct Member {
    float key;
    int z;  // given after the sort
    std::size_t place;
    QKPObject* object;
  };
  std::vector<Member> members_;
  std::vector<std::uint32_t> freeSlots_;
  std::unordered_map<const QKPObject*, std::uint32_t> slotOf_;
  // The slots in last frame's sorted order: the members mostly come sorted.
  std::vector<std::uint32_t> order_;
  // The characters sorted in with the members this frame. Reused each frame.
  std::vector<Member> characters_;
};
