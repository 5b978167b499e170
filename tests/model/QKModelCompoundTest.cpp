// Compounds keep their component children in a list of their own beside the child list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/QKModelComponent.h"
#include "model/QKModelCompound.h"
#include "model/QKPackedMap.h"
#include "models/QKModelObject.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

// Checks that a compound's component list stays in step with its child list while children are
// unpacked, added, inserted, removed and cloned. Each test starts from a fresh compound, fills it
// with models made through the registry and registered with the controller, then compares
// children() with the component list. The two agree on membership of components but not always on
// order, so both are checked. A consumer that samples the list from inside its callbacks pins down
// when the list changes.
class Compounds : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    compound = make("QKModelObject");
  }

  // A registered model of the class the registry makes under that name.
  std::shared_ptr<QKModel> make(const std::string& className) {
    // The registry entry is a factory, and the trailing call makes the model.
    std::shared_ptr<QKModel> model = controller()->registry().at(className)();
    controller()->addModel(model, QKModel::kAppend);
    return model;
  }
  std::shared_ptr<QKModel> component() { return make("QKModelComponentTimer"); }

  // The cast result is dereferenced unchecked, so compound must hold a QKModelCompound.
  QKBaseModelCompound& list() { return *modelCast<QKModelCompound>(compound); }
  // Keeps the list's order, so comparing the result with a vector checks order as well as
  // membership.
  std::vector<QKModel*> components() {
    std::vector<QKModel*> found;
    for (const auto& entry : list().componentList()) found.push_back(entry.get());
    return found;
  }

  std::shared_ptr<QKModel> compound;
};

TEST_F(Compounds, TheConnectionsPassListsOnlyTheComponentChildren) {
  std::shared_ptr<QKModel> timer = component();
  std::shared_ptr<QKModel> object = make("QKModelObject");
  useKeys({"id", "children"});
  msgpack::zone zone;
  QKPackedMap map(zone);
  map.addUIntArray("children", {timer->id(), object->id()});
  PackWire wire;
  compound->unpackConnections(wire.received(map));
  EXPECT_EQ(compound->children().size(), 2u);
  EXPECT_EQ(components(), (std::vector<QKModel*>{timer.get()}));
}

// Inserting at 0 gives the children third, first, second, while the component list keeps the order
// of adding: first, second, third.
TEST_F(Compounds, AComponentInsertedFirstStillComesLastInTheList) {
  std::shared_ptr<QKModel> first = component(), second = component(), third = component();
  compound->addChild(first, true);
  compound->addChild(second, true);
  compound->insertChild(third, 0, true);
  EXPECT_EQ(compound->children().front(), third);
  EXPECT_EQ(components(), (std::vector<QKModel*>{first.get(), second.get(), third.get()}));
}

TEST_F(Compounds, RemovingChildrenEmptiesBothLists) {
  std::shared_ptr<QKModel> first = component(), second = component();
  std::shared_ptr<QKModel> object = make("QKModelObject");
  for (const auto& child : {first, object, second}) compound->addChild(child, true);
  compound->removeChild(first, true);
  compound->removeChild(object, true);
  EXPECT_EQ(components(), (std::vector<QKModel*>{second.get()}));
  EXPECT_EQ(compound->children().size(), 1u);
  // Added again so that removeAllChildren() has two components to clear, not one.
  compound->addChild(first, true);
  compound->removeAllChildren(true);
  EXPECT_TRUE(components().empty());
  EXPECT_TRUE(compound->children().empty());
}

// The source adds second before first, so its own component list runs second, first. The copy is
// expected to follow the child order instead: first, second.
TEST_F(Compounds, AShallowCloneListsTheSameComponentsInChildOrder) {
  std::shared_ptr<QKModel> first = component(), second = component();
  compound->addChild(second, true);
  compound->insertChild(first, 0, true);
  std::shared_ptr<QKModel> copy = compound->clone(false, false);
  auto copied = modelCast<QKModelCompound>(copy);
  ASSERT_NE(copied, nullptr);
  ASSERT_EQ(copied->componentList().size(), 2u);
  EXPECT_EQ(copied->componentList()[0].get(), first.get());
  EXPECT_EQ(copied->componentList()[1].get(), second.get());

  // A deep clone has components of its own, so its list must not point at the source's.
  std::shared_ptr<QKModel> deep = compound->clone(true, false);
  auto deepList = modelCast<QKModelCompound>(deep)->componentList();
  ASSERT_EQ(deepList.size(), 2u);
  EXPECT_NE(deepList[0].get(), first.get());
}

// Notes what the component list holds while it is told of a child.
class ListWatcher : public QKModelConsumer {
 public:
  explicit ListWatcher(const QKBaseModelCompound& compound) : compound_(compound) {}
  void childAdded(const std::shared_ptr<QKModel>&, const std::shared_ptr<QKModel>&) override {
    sizes.push_back(compound_.componentList().size());
  }
  void childRemoved(const std::shared_ptr<QKModel>&, const std::shared_ptr<QKModel>&) override {
    sizes.push_back(compound_.componentList().size());
  }
  std::vector<std::size_t> sizes;

 private:
  // A reference, so each callback reads the list as it stands at that moment.
  const QKBaseModelCompound& compound_;
};

// Size 0 in childAdded means the timer is not listed yet; size 1 in childRemoved means it is still
// listed. The watcher is a local that compound outlives, so it is unregistered before the test
// ends.
TEST_F(Compounds, ConsumersHearOfAChildBeforeTheListChanges) {
  ListWatcher watcher(list());
  compound->addConsumer(&watcher);
  std::shared_ptr<QKModel> timer = component();
  compound->addChild(timer, true);
  compound->removeChild(timer, true);
  compound->removeConsumer(&watcher);
  EXPECT_EQ(watcher.sizes, (std::vector<std::size_t>{0, 1}));
}

}  // namespace
