// The sprite container's and the animation's attributes and the children lists they keep,
// and the image object's attributes, which the animation attribute builds frames from.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "models/QKModelObjectImages.h"
#include "models/QKModelResources.h"
#include "models/QKModelSpriteContainers.h"
#include "support/TestModels.h"

namespace {

// Gives the tests below a short way to make named models and to read their attribute names.
class SpriteModels : public DataLayerTest {
 protected:
  template <class T>
  std::shared_ptr<T> make(const std::string& name = "") {
    return makeModel<T>(name);
  }

  // Lists the names in the order the model keeps its attributes, so comparing the result checks
  // the order as well as the set.
  static std::vector<std::string> namesOf(const QKModel& model) {
    std::vector<std::string> names;
    for (QKBaseAttribute* attribute : model.attributes()) names.push_back(attribute->name());
    return names;
  }
};

TEST_F(SpriteModels, NewModelsHoldTheirDefaults) {
  auto container = make<QKModelSpriteContainer>();
  EXPECT_EQ(namesOf(*container),
            (std::vector<std::string>{"Name", "Animation Speed", "Duration", "Excluded From Atlas"}));
  EXPECT_EQ(container->animationSpeed(), 1.0f);
  EXPECT_FALSE(container->excludedFromAtlas());

  auto animation = make<QKModelAnimation>();
  EXPECT_EQ(namesOf(*animation), (std::vector<std::string>{"Name", "Speed", "Duration", "Loop", "Additive Blending"}));
  EXPECT_EQ(animation->speed(), 1.0f);
  EXPECT_EQ(animation->duration(), 0.0f);
  EXPECT_TRUE(animation->loop());
  EXPECT_FALSE(animation->additiveBlending());

  auto image = make<QKModelObjectImage>("Image");
  std::vector<std::string> imageNames = namesOf(*image);
  // Guards the next statement, where end() - 4 would be invalid on a shorter list. Just the tail
  // is compared, so names added ahead of these four do not break the test.
  ASSERT_GE(imageNames.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(imageNames.end() - 4, imageNames.end()),
            (std::vector<std::string>{"Image", "Autohide", "Stick To Edge", "Additive Blending"}));
  EXPECT_TRUE(image->stickToEdge());
  EXPECT_FALSE(image->additiveBlending());
  EXPECT_EQ(image->autohide(), 0.0f);
}

TEST_F(SpriteModels, AContainerListsItsSpriteChildrenOnly) {
  auto container = make<QKModelSpriteContainer>();
  auto first = make<QKModelSprite>(), second = make<QKModelSprite>();
  auto other = make<QKModelSound>();
  // The sound is placed between the two sprites. The list has to close the gap, so `second` is
  // found at index 1 although it is the third child.
  for (const auto& child : std::vector<std::shared_ptr<QKModel>>{first, other, second})
    container->addChild(child, true);
  ASSERT_EQ(container->sprites().size(), 2u);
  EXPECT_EQ(container->sprites()[1], second);
  // The list follows each way of losing children, one at a time or all together, with no call to
  // refresh it.
  container->removeChild(first, true);
  EXPECT_EQ(container->sprites().size(), 1u);
  container->removeAllChildren(true);
  EXPECT_TRUE(container->sprites().empty());
}

TEST_F(SpriteModels, AnAnimationListsItsObjectsAndRemovesThemOneByOne) {
  auto animation = make<QKModelAnimation>();
  RecordingConsumer events;
  auto first = make<QKModelObjectImage>("first"), second = make<QKModelObjectImage>("second");
  auto sprite = make<QKModelSprite>();
  for (const auto& child : std::vector<std::shared_ptr<QKModel>>{first, sprite, second})
    animation->addChild(child, true);
  ASSERT_EQ(animation->objects().size(), 2u);
  EXPECT_EQ(animation->objectAt(1), second);
  // An index past the end gives an empty pointer, so callers have to check before they use the
  // result.
  EXPECT_EQ(animation->objectAt(2), nullptr);

  // Attached after the children were added, so that the record contains nothing but the removals.
  animation->addConsumer(&events);
  // Takes away the objects and leaves other children: the sprite between them is still there
  // afterwards.
  animation->removeObjectChildren();
  animation->removeConsumer(&events);
  EXPECT_TRUE(animation->objects().empty());
  EXPECT_EQ(animation->children(), (std::vector<std::shared_ptr<QKModel>>{sprite}));
  const std::string id = std::to_string(animation->id());
  // Each object leaves by a removal of its own, with childRemoved first and modelChanged after it.
  // Two objects therefore give four events, in the order of the children.
  EXPECT_EQ(events.events, (std::vector<std::string>{
                               "childRemoved " + id + " " + std::to_string(first->id()), "modelChanged " + id,
                               "childRemoved " + id + " " + std::to_string(second->id()), "modelChanged " + id}));
}

TEST_F(SpriteModels, SettersClampAndNotifyOnlyOnAChange) {
  auto animation = make<QKModelAnimation>();
  RecordingConsumer events;
  animation->addConsumer(&events);
  // Loop is true from the start, so this call changes nothing and must not appear in the record.
  animation->setLoop(true);
  animation->setDuration(2.5f);
  // The same value again: the record has one event for Duration, from the first of the two calls.
  animation->setDuration(2.5f);
  auto image = make<QKModelObjectImage>("Image");
  image->addConsumer(&events);
  auto container = make<QKModelSpriteContainer>();
  // The attribute refers to the container as its target model, which the last check reads back
  // through the attribute itself.
  image->setImage(container);
  image->setStickToEdge(false);
  animation->removeConsumer(&events);
  image->removeConsumer(&events);
  EXPECT_EQ(events.events, (std::vector<std::string>{"attributeChanged Duration 0", "attributeChanged Image 0",
                                                     "attributeChanged Stick To Edge 0"}));
  EXPECT_EQ(image->findAttributeOfType<QKAttributeSprite>("Image")->targetModel(), container);
}

TEST_F(SpriteModels, CopiesStartWithEmptyListsThatTheCopiedChildrenFill) {
  auto container = make<QKModelSpriteContainer>();
  container->setShapeOffset(engine::Vec2(3, 4));
  // The copy has to end up with one sprite, and not the source's own. Had the list been copied
  // like an ordinary field, the source's sprite would be in it, and the copied child would come on
  // top as a second entry.
  container->addChild(make<QKModelSprite>(), true);
  auto copy = modelCastExact<QKModelSpriteContainer>(container->clone(true, false));
  EXPECT_EQ(copy->sprites().size(), 1u);
  EXPECT_NE(copy->sprites()[0], container->sprites()[0]);
  EXPECT_EQ(copy->shapeOffset(), engine::Vec2(3, 4));
}

}  // namespace
