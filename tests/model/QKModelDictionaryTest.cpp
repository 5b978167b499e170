// The dictionary forms of a model's two passes: texts for key ids, "%u" texts for ids, the
// attributes' own dictionaries nested under their names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Array.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKAttributeKind.h"
#include "support/TestModels.h"

namespace {

// An attribute with a dictionary form of its own: {"text": value}, nothing when the text is
// empty. It stands for the value attributes.
class QKTestTextAttribute : public QKAttributeKind<QKTestTextAttribute, QKAttribute> {
 public:
  static constexpr char kClassName[] = "QKTestTextAttribute";
  QKTestTextAttribute(const std::string& name, QKModel* model) : QKAttributeKind(name, model, 0) {}
  QKTestTextAttribute(const std::string& name, QKModel* model, const QKTestTextAttribute& source)
      : QKAttributeKind(name, model, source), text(source.text) {}

  // An empty text gives an empty dictionary, not null. The model's attributes form leaves out an
  // attribute whose dictionary is empty, so "Note" appears there only once text is set.
  engine::RefPtr<engine::__Dictionary> dictionary() const override {
    engine::RefPtr<engine::__Dictionary> dictionary = engine::__Dictionary::create();
    if (!text.empty()) dictionary->setObject(engine::__String::create(text), "text");
    return dictionary;
  }
  // Overwrites text with whatever is stored under "text"; the model calls this only when its
  // dictionary has an entry for the attribute, which is why an absent "Note" leaves the old text
  // alone.
  void initWithDictionary(const engine::__Dictionary& dictionary) override {
    text = dictionary.valueForKey("text")->getString();
  }

  std::string text;
};

// One row for each case the two passes tell apart: an attribute with a dictionary of its own, an
// input and an output. The row names double as the keys in the dictionaries the tests build and
// read.
inline constexpr auto kTestDictionaryModelAttributes = qkAttributeTable(
    qkRow<QKTestTextAttribute>("Note"), qkRow<QKAttribute>("In").input(), qkRow<QKAttribute>("Out").output());

class QKBaseTestDictionaryModel : public QKAttributeLevel<QKTestModel, kTestDictionaryModelAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;

  // The names given to attr must match rows of the table above.
  QKTestTextAttribute* note() const { return attr<"Note">(); }
  QKAttribute* input() const { return attr<"In">(); }
  QKAttribute* output() const { return attr<"Out">(); }
};

// kClassName is the text the attributes form writes under "className".
class QKTestDictionaryModel : public QKModelKind<QKTestDictionaryModel, QKBaseTestDictionaryModel> {
 public:
  static constexpr char kClassName[] = "QKTestDictionaryModel";
  static constexpr char kDefaultName[] = "Dictionary";
  using QKModelKind::QKModelKind;
};

// Fixture for both dictionary forms: it makes registered models, builds engine dictionaries and
// arrays by hand, and reads values back out of nested ones. Engine objects from create() belong to
// the current autorelease pool, so tests use them as plain pointers without releasing them.
class ModelDictionary : public DataLayerTest {
 protected:
  void TearDown() override {
    // No frame loop drains the pool here, so the test's dictionaries are let go by hand, before
    // the base fixture tears down.
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    DataLayerTest::TearDown();
  }

  // Registration lets the controller find the model by id, which the connections form relies on:
  // it stores ids, not pointers.
  std::shared_ptr<QKTestDictionaryModel> registered() {
    auto model = QKTestDictionaryModel::create();
    controller()->addModel(model, QKModel::kAppend);
    return model;
  }

  static std::string textUnder(const engine::__Dictionary* dictionary, const char* key) {
    return dictionary->valueForKey(key)->getString();
  }
  // Null when the key is missing or its value is of another type, so callers assert on the result
  // before reading from it.
  static const engine::__Dictionary* dictionaryUnder(const engine::__Dictionary* dictionary, const char* key) {
    return dynamic_cast<const engine::__Dictionary*>(dictionary->objectForKey(key));
  }
  static engine::__Array* idArray(const std::vector<std::string>& ids) {
    engine::__Array* array = engine::__Array::create();
    for (const std::string& id : ids) array->addObject(engine::__String::create(id));
    return array;
  }
};

TEST_F(ModelDictionary, AttributesFormCarriesIdClassAndTheAttributesThatHaveADictionary) {
  // The next id is the counter plus one: 6 gives 7.
  controller()->setRuntimeIdCounter(6);
  auto model = QKTestDictionaryModel::create();
  ASSERT_EQ(model->id(), 7u);
  engine::__Dictionary* dictionary = model->dictionary();
  EXPECT_EQ(textUnder(dictionary, "id"), "7");
  EXPECT_EQ(textUnder(dictionary, "className"), "QKTestDictionaryModel");
  EXPECT_EQ(dictionary->objectForKey("Note"), nullptr);  // its dictionary is empty
  EXPECT_EQ(dictionary->objectForKey("In"), nullptr);

  model->note()->text = "remember";
  const engine::__Dictionary* note = dictionaryUnder(model->dictionary(), "Note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(textUnder(note, "text"), "remember");
}

TEST_F(ModelDictionary, ReadingTheAttributesFormTakesTheIdAndWhatIsPresent) {
  auto model = registered();
  engine::__Dictionary* dictionary = engine::__Dictionary::create();
  dictionary->setObject(engine::__String::create("12"), "id");
  engine::__Dictionary* note = engine::__Dictionary::create();
  note->setObject(engine::__String::create("hello"), "text");
  dictionary->setObject(note, "Note");
  // Two entries that must be passed over: a text where the attribute expects a dictionary, and a
  // name that no attribute has.
  dictionary->setObject(engine::__String::create("not a dictionary"), "In");
  dictionary->setObject(engine::__Dictionary::create(), "Unknown");

  model->initWithDictionary(dictionary);
  EXPECT_EQ(model->id(), 12u);
  EXPECT_EQ(controller()->getModel(12), model);  // re-keyed
  EXPECT_EQ(model->note()->text, "hello");

  // An empty dictionary is not a no-op: the id is always read and drops to 0, while the note keeps
  // "hello" because its key is absent.
  model->initWithDictionary(engine::__Dictionary::create());
  EXPECT_EQ(model->id(), 0u);  // a missing id reads as empty text
  EXPECT_EQ(model->note()->text, "hello");
}

TEST_F(ModelDictionary, ConnectionsFormNamesTheFirstConnectionOfEachOutputAndTheChildren) {
  auto model = registered();
  auto first = registered();
  auto second = registered();
  // Two connections on one output, of which only the one made first is written.
  model->output()->connect(first->input(), true);
  model->output()->connect(second->input(), true);
  // Added in reverse of creation, so the order checked below can only come from the child list.
  model->addChild(second, true);
  model->addChild(first, true);

  engine::__Dictionary* dictionary = model->connectionsDictionary();
  EXPECT_EQ(textUnder(dictionary, "id"), std::to_string(model->id()));
  const engine::__Dictionary* output = dictionaryUnder(dictionary, "Out");
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(textUnder(output, "connectedModelId"), std::to_string(first->id()));
  EXPECT_EQ(textUnder(output, "attributeName"), "In");
  // Just the two keys read above; the second connection leaves no trace.
  EXPECT_EQ(output->count(), 2u);
  EXPECT_EQ(dictionary->objectForKey("In"), nullptr);    // inputs are restored from the output side
  EXPECT_EQ(dictionary->objectForKey("Note"), nullptr);  // not a port

  auto* children = dynamic_cast<engine::__Array*>(dictionary->objectForKey("children"));
  ASSERT_NE(children, nullptr);
  ASSERT_EQ(children->count(), 2u);
  EXPECT_EQ(static_cast<engine::__String*>(children->getObjectAtIndex(0))->getString(), std::to_string(second->id()));
  EXPECT_EQ(static_cast<engine::__String*>(children->getObjectAtIndex(1))->getString(), std::to_string(first->id()));

  // Without children the key is left out, not written as an empty array.
  EXPECT_EQ(first->connectionsDictionary()->objectForKey("children"), nullptr);
}

TEST_F(ModelDictionary, ReadingTheConnectionsFormConnectsAndAddsKnownChildrenSilently) {
  auto target = registered();
  auto child = registered();
  auto other = registered();
  auto model = registered();
  RecordingConsumer consumer;
  model->addConsumer(&consumer);

  engine::__Dictionary* dictionary = engine::__Dictionary::create();
  engine::__Dictionary* output = engine::__Dictionary::create();
  output->setObject(engine::__String::createWithFormat("%u", target->id()), "connectedModelId");
  output->setObject(engine::__String::create("In"), "attributeName");
  dictionary->setObject(output, "Out");
  // Of the five entries only two add a child: 999 belongs to no registered model, the dictionary
  // is not an id, and the last repeats the first child. The result is child, other, in array
  // order.
  engine::__Array* children = idArray({std::to_string(child->id()), "999", std::to_string(other->id())});
  children->addObject(engine::__Dictionary::create());  // not an id
  children->addObject(engine::__String::create(std::to_string(child->id())));
  dictionary->setObject(children, "children");

  model->initConnectionsWithDictionary(dictionary);
  EXPECT_TRUE(model->output()->isConnectedTo(target->input()));
  ASSERT_EQ(model->children().size(), 2u);
  EXPECT_EQ(model->children()[0], child);
  EXPECT_EQ(model->children()[1], other);
  // Exactly two events, in array order: the skipped entries and the restored connection add none.
  EXPECT_EQ(consumer.events, (std::vector<std::string>{
                                 "childAdded " + RecordingConsumer::id(model) + " " + RecordingConsumer::id(child),
                                 "childAdded " + RecordingConsumer::id(model) + " " + RecordingConsumer::id(other)}));

  // A second reading finds the connection and both children already there, so the counts stay at 1
  // and 2.
  model->initConnectionsWithDictionary(dictionary);  // nothing twice
  EXPECT_EQ(model->children().size(), 2u);
  EXPECT_EQ(model->output()->connections().size(), 1u);
  model->removeConsumer(&consumer);
}

TEST_F(ModelDictionary, ConnectionsFormRoundTripsIntoACopyOfTheProject) {
  auto target = registered();
  auto model = registered();
  model->output()->connect(target->input(), true);
  model->addChild(target, true);
  engine::__Dictionary* dictionary = model->connectionsDictionary();

  // The dictionary carries ids only, so fresh is linked to the very target that model uses, and
  // the child lists compare equal by pointer.
  auto fresh = registered();
  fresh->initConnectionsWithDictionary(dictionary);
  EXPECT_TRUE(fresh->output()->isConnectedTo(target->input()));
  EXPECT_EQ(fresh->children(), model->children());
}

// Ids are written unsigned: a signed text would turn ids from 2^31 up negative, and the
// connection would not be found again.
TEST_F(ModelDictionary, LargeIdsSurviveTheConnectionsForm) {
  // The next id is 3000000000, above the signed 32-bit maximum of 2147483647; printed as signed it
  // would read -1294967296.
  controller()->setRuntimeIdCounter(2999999999u);
  auto target = registered();
  ASSERT_EQ(target->id(), 3000000000u);
  auto model = registered();
  model->output()->connect(target->input(), true);
  engine::__Dictionary* dictionary = model->connectionsDictionary();
  EXPECT_EQ(textUnder(dictionaryUnder(dictionary, "Out"), "connectedModelId"), "3000000000");

  auto fresh = registered();
  fresh->initConnectionsWithDictionary(dictionary);
  EXPECT_TRUE(fresh->output()->isConnectedTo(target->input()));
}

TEST_F(ModelDictionary, AnOutputReadsNothingWithoutAModelOrAName) {
  auto target = registered();
  struct Case {
    const char* modelId;
    const char* attributeName;
  };
  // None of these leads to a registered model: empty text, zero, an unused id, no
  // "connectedModelId" key at all (the null case), and text that is not a number.
  for (Case test : {Case{"", "In"}, Case{"0", "In"}, Case{"999", "In"}, Case{nullptr, "In"}, Case{"x", "In"}}) {
    // A new model for each case, so a connection made by one could not be blamed on another.
    auto model = registered();
    engine::__Dictionary* output = engine::__Dictionary::create();
    if (test.modelId) output->setObject(engine::__String::create(test.modelId), "connectedModelId");
    output->setObject(engine::__String::create(test.attributeName), "attributeName");
    model->output()->initConnectionsWithDictionary(*output);
    EXPECT_TRUE(model->output()->connections().empty()) << (test.modelId ? test.modelId : "(none)");
  }
  // The opposite gap: the id is valid but the attribute name is missing.
  auto model = registered();
  engine::__Dictionary* output = engine::__Dictionary::create();
  output->setObject(engine::__String::createWithFormat("%u", target->id()), "connectedModelId");
  model->output()->initConnectionsWithDictionary(*output);  // no attribute name
  EXPECT_TRUE(model->output()->connections().empty());
  // The dictionary is now complete and would connect an output, so the input stays empty because
  // it is an input, not for want of data.
  output->setObject(engine::__String::create("In"), "attributeName");
  model->input()->initConnectionsWithDictionary(*output);  // inputs read nothing
  EXPECT_TRUE(model->input()->connections().empty());
}

}  // namespace
