// Every model kind lists exactly the models it holds (its children and the lists and caches it
// keeps of some of them), which is what lets the controller's clear free loops of models: a
// hold left out would leave a loop alive, a hold listed twice would free the links of a model
// still in use.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/TestModels.h"

namespace {

class HeldModels : public DataLayerTest {
 protected:
  // A registered model of class `parentClass` with one child of every class, each child
  // referring back to it, so that every child and its parent hold each other.
  std::shared_ptr<QKModel> parentOfEveryClass(const std::string& parentClass) {
    std::shared_ptr<QKModel> parent = controller()->registry().at(parentClass)();
    for (const auto& [className, factory] : controller()->registry()) {
      std::shared_ptr<QKModel> child = factory();
      parent->addChild(child, true);
      if (!parent->hasChild(child.get(), false)) continue;  // the general settings are no child
      new QKTestModelReference("Test Parent", child.get());
      attributeExactly<QKTestModelReference>(*child, "Test Parent").setReferencedModel(parent, true);
      children.push_back(child);
    }
    controller()->addModel(parent, QKModel::kAppend);
    return parent;
  }

  std::vector<std::shared_ptr<QKModel>> children;
};

TEST_F(HeldModels, ClearFreesEveryKindWithChildrenOfEveryKindReferringToIt) {
  std::vector<std::string> survivors;
  for (const auto& [parentClass, factory] : controller()->registry()) {
    std::vector<std::weak_ptr<QKModel>> made;
    made.push_back(parentOfEveryClass(parentClass));
    for (const std::shared_ptr<QKModel>& child : children) made.push_back(child);
    children.clear();
    controller()->clear();
    for (const std::weak_ptr<QKModel>& model : made) {
      if (std::shared_ptr<QKModel> alive = model.lock()) {
        survivors.push_back(std::string(alive->className()) + " under " + parentClass);
      }
    }
  }
  EXPECT_EQ(survivors, std::vector<std::string>{});
}

TEST_F(HeldModels, ClearLeavesEveryLinkOfChildrenStillHeldElsewhere) {
  std::vector<std::string> broken;
  for (const auto& [parentClass, factory] : controller()->registry()) {
    std::weak_ptr<QKModel> parent = parentOfEveryClass(parentClass);
    const std::size_t childCount = parent.lock()->children().size();
    controller()->clear();
    std::shared_ptr<QKModel> held = parent.lock();
    if (!held || held->children().size() != childCount) broken.push_back(parentClass + " lost children");
    for (const std::shared_ptr<QKModel>& child : children) {
      if (attributeExactly<QKTestModelReference>(*child, "Test Parent").referencedModel() != held) {
        broken.push_back(std::string(child->className()) + " under " + parentClass + " lost its reference");
      }
    }
    // Let go, the next clear frees them.
    std::weak_ptr<QKModel> someChild = children.front();
    children.clear();
    held.reset();
    controller()->clear();
    if (!parent.expired() || !someChild.expired()) broken.push_back(parentClass + " outlived the second clear");
  }
  EXPECT_EQ(broken, std::vector<std::string>{});
}

}  // namespace
