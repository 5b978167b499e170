// Letting go of models that hold each other: loops that nothing outside reaches are freed,
// models still used from outside keep every link, and a later release frees them once they
// are let go.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/QKModelRelease.h"
#include "support/LogCapture.h"
#include "support/TestModels.h"

namespace {

struct LoopCase {
  const char* name;
  const char* children;     // "ab bc": a holds b as a child, b holds c
  const char* references;   // "ba": b's reference names a
  const char* usedOutside;  // the models something else holds during the release
  const char* kept;         // the models alive after it
};

const LoopCase kLoopCases[] = {
    {"SelfReference", "", "aa", "", ""},
    {"ChildRefersToItsParent", "ab", "ba", "", ""},
    {"ChildRefersToItsGrandparent", "ab bc", "ca", "", ""},
    {"TwoReferToEachOther", "", "ab ba", "", ""},
    {"SharedChildRefersToOneOfItsParents", "ac bc", "ca", "", ""},
    {"LoopHeldFromOutsideThroughTheChild", "ab", "ba", "b", "ab"},
    {"LoopOfReferencesHeldFromOutside", "", "ab ba", "a", "ab"},
    {"LoopBelowAModelHeldFromOutside", "ab bc", "cb", "a", "abc"},
    {"LoopBesideAModelHeldFromOutside", "ab", "cd dc", "a", "ab"},
    {"ParentOfAModelHeldFromOutsideIsFreed", "ab", "", "b", "b"},
};

// Pairs of letters separated by spaces.
std::vector<std::string> pairsOf(const char* text) {
  std::vector<std::string> pairs;
  std::istringstream in(text);
  for (std::string pair; in >> pair;) pairs.push_back(pair);
  return pairs;
}

class ModelRelease : public DataLayerTest, public ::testing::WithParamInterface<LoopCase> {
 protected:
  // Models a to d, each with a reference "Ref", linked as the case says.
  void SetUp() override {
    DataLayerTest::SetUp();
    for (char name = 'a'; name <= 'd'; ++name) {
      std::shared_ptr<QKTestModel> model = makeModel(std::string(1, name));
      new QKTestModelReference("Ref", model.get());
      models[name] = model;
      weak[name] = model;
    }
    for (const std::string& pair : pairsOf(GetParam().children)) models[pair[0]]->addChild(models[pair[1]], true);
    for (const std::string& pair : pairsOf(GetParam().references))
      reference(*models[pair[0]]).setReferencedModel(models[pair[1]], true);
    for (const char* name = GetParam().usedOutside; *name != '\0'; ++name) outside.push_back(models[*name]);
  }

  static QKTestModelReference& reference(const QKModel& model) {
    return attributeExactly<QKTestModelReference>(model, "Ref");
  }

  // Hands every model over to the release, as the controller hands over its table.
  std::vector<std::weak_ptr<QKModel>> releaseAll() {
    std::vector<std::shared_ptr<QKModel>> all;
    for (auto& [name, model] : models) all.push_back(std::move(model));
    models.clear();
    return releaseModelGraph(std::move(all));
  }

  std::string alive() const {
    std::string names;
    for (const auto& [name, model] : weak) {
      if (!model.expired()) names += name;
    }
    return names;
  }

  std::map<char, std::shared_ptr<QKModel>> models;
  std::map<char, std::weak_ptr<QKModel>> weak;
  std::vector<std::shared_ptr<QKModel>> outside;
};

TEST_P(ModelRelease, FreesWhatNothingOutsideReachesAndLeavesTheRestWhole) {
  std::vector<std::weak_ptr<QKModel>> stillUsed = releaseAll();
  EXPECT_EQ(alive(), GetParam().kept);
  EXPECT_EQ(stillUsed.size(), std::string(GetParam().kept).size());

  // What stays keeps every link it had.
  for (const std::string& pair : pairsOf(GetParam().children)) {
    std::shared_ptr<QKModel> parent = weak[pair[0]].lock(), child = weak[pair[1]].lock();
    if (parent) {
      EXPECT_TRUE(parent->hasChild(child.get(), false)) << pair;
    }
  }
  for (const std::string& pair : pairsOf(GetParam().references)) {
    std::shared_ptr<QKModel> owner = weak[pair[0]].lock(), target = weak[pair[1]].lock();
    if (!owner) continue;
    EXPECT_EQ(reference(*owner).referencedModel(), target) << pair;
    EXPECT_EQ(referenceCount(*target, &reference(*owner)), 1) << pair;
  }

  // Once the outside lets go, the next release frees the rest.
  outside.clear();
  std::vector<std::shared_ptr<QKModel>> again;
  for (const std::weak_ptr<QKModel>& model : stillUsed) again.push_back(model.lock());
  EXPECT_TRUE(releaseModelGraph(std::move(again)).empty());
  EXPECT_EQ(alive(), "");
}

INSTANTIATE_TEST_SUITE_P(Loops, ModelRelease, ::testing::ValuesIn(kLoopCases),
                         [](const ::testing::TestParamInfo<LoopCase>& info) { return info.param.name; });

// An attribute that lists a model among its holds without holding it: a fault of a kind's list.
class ListsWithoutHolding : public QKAttribute {
 public:
  ListsWithoutHolding(const std::string& name, QKModel* model, const QKModel* listed)
      : QKAttribute(name, model), listed_(listed) {}
  void collectHeldModels(std::vector<const QKModel*>& held) const override { held.push_back(listed_); }

 private:
  const QKModel* listed_;
};

TEST_F(DataLayerTest, AModelListedMoreOftenThanItIsOwnedIsKeptWhole) {
  std::shared_ptr<QKTestModel> looped = makeModel("looped");
  auto* reference = new QKTestModelReference("Ref", looped.get());
  reference->setReferencedModel(looped, true);
  std::shared_ptr<QKTestModel> lister = makeModel("lister");
  new ListsWithoutHolding("Lists", lister.get(), looped.get());
  std::weak_ptr<QKModel> weakLooped = looped;

  LogCapture log;
  std::vector<std::shared_ptr<QKModel>> models;
  models.push_back(std::move(looped));
  models.push_back(std::move(lister));
  std::vector<std::weak_ptr<QKModel>> stillUsed = releaseModelGraph(std::move(models));
  // Its owners cannot be told apart, so it keeps its links: here a loop that stays.
  ASSERT_FALSE(weakLooped.expired());
  EXPECT_EQ(reference->referencedModel(), weakLooped.lock());
  EXPECT_EQ(stillUsed.size(), 1u);
  EXPECT_TRUE(log.containsFragment("has 2 owners but 3 holds were counted: it is kept"));
  std::shared_ptr<QKModel> held = weakLooped.lock();  // while its own reference lets go of it
  reference->setReferencedModel(nullptr, true);
  held.reset();
  EXPECT_TRUE(weakLooped.expired());
}

}  // namespace
