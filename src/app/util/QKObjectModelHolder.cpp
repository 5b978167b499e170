/*
 * Hands a model to a node's user object and reads it back through type checks, so null, a non-node
 * or another kind of user object gives an empty pointer.
 */
#include "app/util/QKObjectModelHolder.h"

#include "engine/2d/Node.h"

QKObjectModelHolder* QKObjectModelHolder::create(std::shared_ptr<QKModel> model) {
  auto* holder = new QKObjectModelHolder(std::move(model));
  // Whoever needs the holder beyond the current autorelease pool must retain it.
  holder->autorelease();
  return holder;
}

std::shared_ptr<QKModel> QKObjectModelHolder::modelOf(const engine::Ref* node) {
  const auto* asNode = dynamic_cast<const engine::Node*>(node);
  if (asNode == nullptr) return {};
  const auto* holder = dynamic_cast<const QKObjectModelHolder*>(asNode->getUserObject());
  return holder != nullptr ? holder->model() : std::shared_ptr<QKModel>();
}
