// Actor assets: the actor's attributes and the store identifier it keeps out of its list, and
// the sprite container that a unit actor for interfaces owns.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "models/QKModelResources.h"
#include "models/QKModelSpriteContainers.h"
#include "models/entities/QKModelActorAssets.h"
#include "support/AttributeText.h"
#include "support/ProjectPacks.h"
#include "support/TestModels.h"

namespace {

using ActorAssets = DataLayerTest;

// The whole list is compared, so order counts as well as content: the three names an asset starts
// with, then the actor's four. A store identifier that got into the list would show up as an
// eighth name.
TEST_F(ActorAssets, ActorListsItsFourAttributesAfterTheAssetsAndNoStoreIdentifier) {
  auto actor = QKModelAssetActor::create();
  std::vector<std::string> names;
  for (const QKBaseAttribute* attribute : actor->attributes()) names.push_back(attribute->name());
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Collision Shape", "Collision Group", "Can Be Selected",
                                             "Purchase Method", "Web Link", "Price"}));
  // A new actor can be selected and has a price of zero until its attributes are set.
  EXPECT_TRUE(attributeExactly<QKAttributeBool>(*actor, "Can Be Selected").value());
  EXPECT_EQ(attributeExactly<QKAttributeFloat>(*actor, "Price").value(), 0.0f);
}

TEST_F(ActorAssets, ActorCopyAndReloadKeepThePrice) {
  auto actor = controller()->createModel<QKModelAssetActor>();
  setByText(attribute(*actor, "Collision Group"), "-1");  // an empty group does not load
  setByText(attribute(*actor, "Price"), "250");
  setByText(attribute(*actor, "Web Link"), "https://example.org");
  // The copy is shallow and not registered, yet the attribute values come along.
  auto copy = actor->clone(false, false);
  EXPECT_EQ(attributeExactly<QKAttributeFloat>(*copy, "Price").value(), 250.0f);
  EXPECT_EQ(copy->findAttribute("Store Identifier"), nullptr);

  // The project is written and loaded again, then the actor is looked up by the id of the one that
  // was written, so the id has to survive the trip as well as the price and the link.
  ProjectPacks packs;
  packs.write();
  ASSERT_TRUE(packs.load());
  auto loaded = controller()->getModel(actor->id());
  ASSERT_NE(modelCastExact<QKModelAssetActor>(loaded), nullptr);
  EXPECT_EQ(attributeExactly<QKAttributeFloat>(*loaded, "Price").value(), 250.0f);
  EXPECT_EQ(attributeExactly<QKAttributeString>(*loaded, "Web Link").value(), "https://example.org");
}

TEST_F(ActorAssets, InterfaceUnitActorOwnsAContainerWithOneSpriteAndCopiesIt) {
  auto unit = QKModelAssetUnitActorUi::create();
  std::shared_ptr<QKModelSpriteContainer> container = unit->spriteContainer();
  ASSERT_NE(container, nullptr);
  ASSERT_EQ(container->children().size(), 1u);
  EXPECT_NE(modelCastExact<QKModelSprite>(container->children()[0]), nullptr);
  // The container is reached through spriteContainer: it is not among the unit's children, and the
  // controller does not find it by its id.
  EXPECT_TRUE(unit->children().empty());
  EXPECT_EQ(controller()->getModel(container->id()), nullptr);

  auto copy = modelCastExact<QKModelAssetUnitActorUi>(unit->clone(false, false));
  std::shared_ptr<QKModelSpriteContainer> copied = copy->spriteContainer();
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, container);
  ASSERT_EQ(copied->children().size(), 1u);
  // Even this shallow clone has a container and a sprite of its own, unlike ordinary children,
  // which a shallow clone shares with its source.
  EXPECT_NE(copied->children()[0], container->children()[0]);
  // The other assets have none.
  EXPECT_EQ(QKModelAssetUnitActor::create()->spriteContainer(), nullptr);
  EXPECT_EQ(QKModelAssetActor::create()->spriteContainer(), nullptr);
}

}  // namespace
