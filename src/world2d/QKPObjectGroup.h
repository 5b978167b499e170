// The 2D object of a group model: each frame, with auto depth sorting on, it gives its member
// objects (and the characters, when the group holds a character placeholder) local z orders by
// their position, so that nearer objects cover farther ones.
#pragma once

#include <memory>
#include <vector>

#include "world2d/QKPObject.h"

class QKModelObjectGroup;

class QKPObjectGroup : public QKPObject {
 public:
  static QKPObjectGroup* create(const std::shared_ptr<QKModelObjectGroup>& model);

  // The depth sort; a group runs no components and walks no children of its own.
  void update(float dt) override;

 protected:
  explicit QKPObjectGroup(const std::shared_ptr<QKModelObjectGroup>& model);

 private:
  std::shared_ptr<QKModelObjectGroup> group_;
  // Each member with its sort key, read once a frame: the sort compares keys that lie side by
  // side instead of fetching two objects for every comparison. Reused each frame.
  struct Member {
    float key;
    QKPObject* object;
  };
  std::vector<Member> members_;
};
