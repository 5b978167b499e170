// The model base of the kinds that can carry behaviour components as children: assets,
// objects, screens, the 3D scene and the navigation nodes of the model-node family. Beside
// the child list a compound keeps its component children in a list of their own, from which
// the 3D runtime builds one runtime component each.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/QKModel.h"
#include "model/QKModelKind.h"

class QKModelComponent;

// The generated base of the compounds; it has no identity of its own.
class QKBaseModelCompound : public QKModel {
 public:
  explicit QKBaseModelCompound(const std::string& name) : QKModel(name) {}
  // The component list starts empty: cloning adds the children afterwards, and each component
  // child enters the list as it is added.
  QKBaseModelCompound(const QKBaseModelCompound& source) : QKModel(source) {}

  // The children of kind QKModelComponent, each once, in the order they became children (a
  // component inserted at a position of the child list still comes last here).
  const std::vector<std::shared_ptr<QKModelComponent>>& componentList() const { return componentList_; }

  // The consumers hear of a child first: inside their childAdded the new component is not in
  // the list yet, inside childRemoved the removed one still is. Kinds that track particular
  // children override these again and call these versions first.
  void childAdded(const std::shared_ptr<QKModel>& child) override;
  void childRemoved(const std::shared_ptr<QKModel>& child) override;
  void childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) override;
  void collectHeldModels(std::vector<const QKModel*>& held) const override;

 private:
  std::vector<std::shared_ptr<QKModelComponent>> componentList_;
};

// The final class over it and the base of every concrete compound kind. It is only ever made
// by copying (cloning), never from a pack, so it has no registry key and no create.
class QKModelCompound : public QKModelKind<QKModelCompound, QKBaseModelCompound> {
 public:
  static constexpr char kClassName[] = "QKModelCompound";
  using QKModelKind::QKModelKind;
};
