/*
 * Checks the engine's dictionary and array through one shared fixture: the order of entries,
 * lookups after removal, the text fallback for keys that hold no text, and the references taken on
 * what they hold. Objects from create() start with their one reference owned by the autorelease
 * pool. The lifetime tests therefore drain the pool first and read the live count or a reference
 * count afterwards, when only the containers' own references are left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Array.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Dictionary.h"
#include "engine/base/RefPtr.h"
#include "engine/base/String.h"
#include "engine/base/TrackedRef.h"

namespace {

using enginetest::TrackedRef;
using Keys = std::vector<std::string>;

// Containers made in a test are kept by RefPtr; the pool is drained after each test so
// that leak checks see every object gone.
class Containers : public ::testing::Test {
 protected:
  void TearDown() override { drain(); }
  static void drain() { engine::PoolManager::getInstance()->getCurrentPool()->clear(); }
  // Live TrackedRef objects of the current test. GoogleTest builds a new fixture for each test, so
  // it starts at 0, and TearDown drains the pool while this counter still exists for destructors
  // to decrement.
  std::atomic<int> alive_{0};
};

// Needs no null check because valueForKey gives a string object even for an absent key.
const char* textUnder(const engine::__Dictionary& dictionary, const char* key) {
  return dictionary.valueForKey(key)->getCString();
}

TEST_F(Containers, DictionaryKeepsInsertionOrderAndReplacesInPlace) {
  engine::RefPtr<engine::__Dictionary> dictionary = engine::__Dictionary::create();
  dictionary->setObject(engine::__String::create("1"), "zeta");
  dictionary->setObject(engine::__String::create("2"), "alpha");
  dictionary->setObject(engine::__String::create("3"), "mid");
  // Replacing the value keeps the key's slot: alpha stays second and the count stays 3.
  dictionary->setObject(engine::__String::create("2b"), "alpha");
  EXPECT_EQ(dictionary->allKeys(), (Keys{"zeta", "alpha", "mid"}));
  EXPECT_EQ(dictionary->count(), 3u);
  EXPECT_STREQ(textUnder(*dictionary, "alpha"), "2b");
}

TEST_F(Containers, DictionaryRemovalKeepsOtherKeysFindable) {
  engine::RefPtr<engine::__Dictionary> dictionary = engine::__Dictionary::create();
  for (const char* key : {"a", "b", "c", "d"}) dictionary->setObject(engine::__String::create(key), key);
  dictionary->removeObjectForKey("b");
  // Removing an absent key must leave the entries as they are.
  dictionary->removeObjectForKey("missing");
  EXPECT_EQ(dictionary->allKeys(), (Keys{"a", "c", "d"}));
  // Entries behind the removed one moved; their lookups must follow.
  EXPECT_STREQ(textUnder(*dictionary, "c"), "c");
  EXPECT_STREQ(textUnder(*dictionary, "d"), "d");
  EXPECT_EQ(dictionary->objectForKey("b"), nullptr);
  // A key set again after removal goes to the end.
  dictionary->setObject(engine::__String::create("again"), "b");
  EXPECT_EQ(dictionary->allKeys(), (Keys{"a", "c", "d", "b"}));
  EXPECT_STREQ(textUnder(*dictionary, "b"), "again");
}

TEST_F(Containers, DictionaryMissingOrNonTextValueReadsAsEmptyText) {
  engine::RefPtr<engine::__Dictionary> dictionary = engine::__Dictionary::create();
  dictionary->setObject(engine::__Dictionary::create(), "nested");
  dictionary->setObject(engine::__String::create(""), "empty");
  // No entry, a value that is not a string, an empty string and a key that was never set all read
  // alike here; only objectForKey tells them apart.
  for (const char* key : {"missing", "nested", "empty", ""}) {
    const engine::__String* value = dictionary->valueForKey(key);
    ASSERT_NE(value, nullptr) << key;
    EXPECT_EQ(value->length(), 0u) << key;
    EXPECT_EQ(value->intValue(), 0) << key;
    EXPECT_FALSE(value->boolValue()) << key;
  }
  EXPECT_EQ(dictionary->objectForKey("missing"), nullptr);
  EXPECT_NE(dictionary->objectForKey("nested"), nullptr);
}

TEST_F(Containers, DictionaryRetainsWhatItHoldsAndReleasesReplacedAndRemoved) {
  engine::RefPtr<engine::__Dictionary> dictionary = engine::__Dictionary::create();
  TrackedRef* first = TrackedRef::create(alive_);
  dictionary->setObject(first, "key");
  // The count is 2 after the first call (pool and dictionary) and must still be 2 after this one,
  // so that draining leaves 1.
  dictionary->setObject(first, "key");  // the same object again
  drain();
  ASSERT_EQ(alive_.load(), 1);
  EXPECT_EQ(first->getReferenceCount(), 1u);

  // The dictionary held the last reference to the first object, so `first` dangles from here on.
  dictionary->setObject(TrackedRef::create(alive_), "key");
  drain();
  EXPECT_EQ(alive_.load(), 1);  // the first object went with its replacement

  dictionary->setObject(TrackedRef::create(alive_), "other");
  dictionary->removeObjectForKey("key");
  drain();
  EXPECT_EQ(alive_.load(), 1);

  // The pool is already drained, so this drops the dictionary's last reference and with it the
  // object under "other".
  dictionary.reset();
  EXPECT_EQ(alive_.load(), 0);
}

TEST_F(Containers, ArrayKeepsOrderAndRetainsEachAddition) {
  engine::RefPtr<engine::__Array> array = engine::__Array::create();
  TrackedRef* a = TrackedRef::create(alive_);
  TrackedRef* b = TrackedRef::create(alive_);
  array->addObject(a);
  array->addObject(b);
  // With the pool's reference a now has a count of 3; draining takes it to 2, one for each slot.
  array->addObject(a);  // held twice
  drain();
  ASSERT_EQ(alive_.load(), 2);
  EXPECT_EQ(a->getReferenceCount(), 2u);
  EXPECT_EQ(array->count(), 3u);
  std::vector<engine::Ref*> walked(array->begin(), array->end());
  EXPECT_EQ(walked, (std::vector<engine::Ref*>{a, b, a}));
  EXPECT_EQ(array->getObjectAtIndex(1), b);
  // An index equal to the count gives null.
  EXPECT_EQ(array->getObjectAtIndex(3), nullptr);

  // The array was b's only owner, so b is deleted at once, without a drain, and the pointer must
  // not be used again.
  array->removeObjectAtIndex(1);
  EXPECT_EQ(alive_.load(), 1);
  EXPECT_EQ(array->getObjectAtIndex(1), a);
  array->removeObjectAtIndex(0);
  EXPECT_EQ(a->getReferenceCount(), 1u);

  array.reset();
  EXPECT_EQ(alive_.load(), 0);
}

// After the drain each object has one owner: root holds list, list holds inner, inner holds the
// leaf. Resetting root must free the whole chain directly, with no second drain.
TEST_F(Containers, NestedContainersAreFreedWithTheirOwner) {
  engine::RefPtr<engine::__Dictionary> root = engine::__Dictionary::create();
  engine::__Array* list = engine::__Array::create();
  engine::__Dictionary* inner = engine::__Dictionary::create();
  inner->setObject(TrackedRef::create(alive_), "leaf");
  list->addObject(inner);
  root->setObject(list, "children");
  drain();
  EXPECT_EQ(alive_.load(), 1);
  root.reset();
  EXPECT_EQ(alive_.load(), 0);
}

}  // namespace
