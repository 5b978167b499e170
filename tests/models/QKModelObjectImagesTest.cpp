// Images, backgrounds, asset objects and entity proxies: what they show, how they follow their
// asset, and how an image keeps its sprite model's name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/QKAttributeReferences.h"
#include "model/QKPackedMap.h"
#include "models/QKModelAssets.h"
#include "models/QKModelObjectAsset.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelResources.h"
#include "models/QKModelShapes.h"
#include "models/QKModelSpriteContainers.h"
#include "models/entities/QKModelEntityAsset.h"
#include "support/AttributeText.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

// An asset that shows a given sprite container, as the asset kinds show their first animation's.
class QKTestShownAsset : public QKModelKind<QKTestShownAsset, QKModelAsset> {
 public:
  static constexpr char kClassName[] = "QKTestShownAsset";
  static constexpr char kDefaultName[] = "Shown";
  using QKModelKind::QKModelKind;

  // The asset object and the entity proxy in the tests below take their display sprite from this
  // override, so a test decides what they show by filling the public field.
  std::shared_ptr<QKModelSpriteContainer> spriteContainer() const override { return shown; }
  // Null until a test sets it, so a newly created asset of this kind shows nothing.
  std::shared_ptr<QKModelSpriteContainer> shown;
};

namespace {

class ImageObjects : public DataLayerTest {
 protected:
  // Gives the asset a container of its own, so the tests can compare pointers and know that the
  // sprite on show came from this very asset.
  static std::shared_ptr<QKTestShownAsset> shownAsset() {
    auto asset = QKTestShownAsset::create();
    asset->shown = QKModelSpriteContainer::create();
    return asset;
  }
};

// --- images and backgrounds ---------------------------------------------------------------------

TEST_F(ImageObjects, ImageShowsItsSpriteContainer) {
  auto image = QKModelObjectImage::create();
  EXPECT_EQ(image->displaySprite(), nullptr);
  // With no sprite to measure, the size falls back to 100 by 100 instead of zero.
  EXPECT_EQ(image->contentSize(0.0f), engine::Size(100.0f, 100.0f));
  auto container = QKModelSpriteContainer::create();
  RecordingConsumer consumer;
  image->addConsumer(&consumer);
  image->setImage(container);
  EXPECT_EQ(image->displaySprite(), container);
  // The event list is compared whole, so a second notification for the same call would fail as
  // surely as a missing one.
  EXPECT_EQ(consumer.events, (std::vector<std::string>{"attributeChanged Image 0"}));
  // The consumer was handed over as a raw pointer and, being declared after the image, is
  // destroyed before it. Taking it off here keeps the image from holding a dangling pointer while
  // it is torn down.
  image->removeConsumer(&consumer);
}

TEST_F(ImageObjects, RenamingAnImageRenamesItsSpriteModel) {
  auto image = QKModelObjectImage::create();
  auto container = QKModelSpriteContainer::create();
  image->setImage(container);
  // The container must already be set, since this call is what carries the new name over to it.
  image->setName("Logo");
  EXPECT_EQ(container->name(), "Logo");

  auto background = QKModelObjectBackground::create();
  auto sky = QKModelSpriteContainer::create();
  sky->setName("Sky");
  // The sprite goes in through the attribute itself. The unchecked cast relies on "Image" being a
  // sprite attribute, as the attribute table in the object kinds test lists it.
  static_cast<QKAttributeSprite*>(background->findAttribute("Image"))->setSprite(sky, true);
  background->setName("Far Hills");
  // Unlike an image, a background keeps its own name apart from that of its sprite model.
  EXPECT_EQ(sky->name(), "Sky");
  EXPECT_EQ(background->displaySprite(), sky);
}

TEST_F(ImageObjects, LoadingAnImageLeavesItsSpriteModelsName) {
  auto image = QKModelObjectImage::create();
  image->setName("Title");
  // The key names have to be registered before packing, because the next line builds the key table
  // from the set of registered names.
  image->registerKeys();
  useKeys(std::vector<std::string>(keyNameSet().begin(), keyNameSet().end()));
  // The zone owns the memory behind the packed values, so it is declared before the map and
  // outlives it.
  msgpack::zone zone;
  QKPackedMap written(zone);
  image->packAttributes(written);

  auto loaded = QKModelObjectImage::create();
  auto container = QKModelSpriteContainer::create();
  container->setName("title.png");
  // The container is attached before the values are read. If loading "Title" went through the same
  // renaming as setName, the container would lose "title.png" and the last check would fail.
  loaded->setImage(container);
  PackWire wire;
  loaded->unpackAttributes(wire.received(written));
  EXPECT_EQ(loaded->name(), "Title");
  EXPECT_EQ(container->name(), "title.png");
}

TEST_F(ImageObjects, StickToEdgeSetterNotifiesOnlyAChange) {
  auto image = QKModelObjectImage::create();
  RecordingConsumer consumer;
  image->addConsumer(&consumer);
  // The attribute starts out true, so this call changes nothing and must stay silent. Only the
  // switch to false below accounts for the single expected event.
  image->setStickToEdge(true);
  image->setStickToEdge(false);
  EXPECT_FALSE(image->stickToEdge());
  EXPECT_EQ(consumer.events, (std::vector<std::string>{"attributeChanged Stick To Edge 0"}));
  image->removeConsumer(&consumer);
}

TEST_F(ImageObjects, CopiesReadTheirOwnAttributes) {
  auto image = QKModelObjectImage::create();
  setByText(*image->findAttribute("Autohide"), "2.5");
  setByText(*image->findAttribute("Additive Blending"), "1");
  auto background = QKModelObjectBackground::create();
  setByText(*background->findAttribute("Speed"), "0.25");
  setByText(*background->findAttribute("Tiling Offset"), "12");
  setByText(*background->findAttribute("Fixed Rotation"), "1");
  auto imageCopy = modelCastExact<QKModelObjectImage>(image->clone(false, false));
  auto backgroundCopy = modelCastExact<QKModelObjectBackground>(background->clone(false, false));
  // The originals change after the copies are made. A copy still tied to its source's attributes
  // would now read 9 instead of 2.5 or 0.25.
  setByText(*image->findAttribute("Autohide"), "9");
  setByText(*background->findAttribute("Speed"), "9");

  EXPECT_EQ(imageCopy->autohide(), 2.5f);
  EXPECT_TRUE(imageCopy->additiveBlending());
  // Never set in this test, so the copy shows the default of true.
  EXPECT_TRUE(imageCopy->stickToEdge());
  EXPECT_EQ(backgroundCopy->speed(), 0.25f);
  EXPECT_EQ(backgroundCopy->tilingOffset(), 12.0f);
  EXPECT_TRUE(backgroundCopy->fixedRotation());
}

// --- asset objects ------------------------------------------------------------------------------

TEST_F(ImageObjects, AssetObjectShowsItsAssetsSprite) {
  auto object = QKModelObjectAsset::create();
  // An object without an asset answers null for each thing it would borrow from one, and its size
  // falls back to 100 by 100.
  EXPECT_EQ(object->asset(), nullptr);
  EXPECT_EQ(object->displaySprite(), nullptr);
  EXPECT_EQ(object->collisionShape(), nullptr);
  EXPECT_EQ(object->idleSound(), nullptr);
  EXPECT_FALSE(object->hasUsableCollisionShape());
  EXPECT_EQ(object->contentSize(0.0f), engine::Size(100.0f, 100.0f));

  auto asset = shownAsset();
  object->setAsset(asset);
  EXPECT_EQ(object->asset(), asset);
  EXPECT_EQ(object->displaySprite(), asset->shown);
}

TEST_F(ImageObjects, SetAssetNotifiesAChangeAndMovesTheBackLink) {
  auto object = QKModelObjectAsset::create();
  auto first = QKModelAssetObstacle::create();
  auto second = QKModelAssetPowerup::create();
  RecordingConsumer consumer;
  object->addConsumer(&consumer);
  object->setAsset(first);
  // Setting the same asset again is no change: three calls give two events, one for null to first
  // and one for first to second.
  object->setAsset(first);
  object->setAsset(second);
  EXPECT_EQ(consumer.events, (std::vector<std::string>{"attributeChanged Asset 0", "attributeChanged Asset 0"}));
  // Each asset lists the attributes that refer to it. Moving to the second asset must take the
  // entry off the first, or that one would still count the object as a user.
  EXPECT_TRUE(first->referencingAttributes().empty());
  EXPECT_EQ(second->referencingAttributes(), (std::vector<QKBaseAttribute*>{object->findAttribute("Asset")}));
  object->removeConsumer(&consumer);
}

TEST_F(ImageObjects, CloneSharesTheAsset) {
  auto object = QKModelObjectAsset::create();
  auto asset = QKModelAssetCharacter::create();
  object->setAsset(asset);
  auto copy = modelCastExact<QKModelObjectAsset>(object->clone(false, false));
  EXPECT_EQ(copy->asset(), asset);
  // One entry comes from the original's "Asset" attribute and one from the copy's, so the clone
  // registers its own back link to the shared asset.
  EXPECT_EQ(asset->referencingAttributes().size(), 2u);
}

TEST_F(ImageObjects, AssetIdOfAnotherKindOfModelLeavesNoAsset) {
  auto sprite = QKModelSprite::create();
  auto obstacle = QKModelAssetObstacle::create();
  // Both models join the controller, so that the ids used below belong to models it holds.
  controller()->addModel(sprite, QKModel::kAppend);
  controller()->addModel(obstacle, QKModel::kAppend);
  useKeys({"value"});
  PackWire wire;
  auto object = QKModelObjectAsset::create();
  auto& asset = *object->findAttribute("Asset");

  // A fitting id goes first so that the object really has an asset. The null after the second id
  // then proves that a model of the wrong kind clears the old reference, not merely that none was
  // ever made.
  asset.unpackConnections(wire.receivedEntry("value", msgpack::object(obstacle->id())));
  EXPECT_EQ(object->asset(), obstacle);
  asset.unpackConnections(wire.receivedEntry("value", msgpack::object(sprite->id())));
  EXPECT_EQ(object->asset(), nullptr);
  EXPECT_EQ(object->displaySprite(), nullptr);
  EXPECT_FALSE(object->hasUsableCollisionShape());
}

TEST_F(ImageObjects, PolygonWithoutPointsIsNoUsableShape) {
  auto asset = QKModelAssetObstacle::create();
  auto* shape = dynamic_cast<QKAttributeShape*>(asset->findAttribute("Collision Shape"));
  ASSERT_NE(shape, nullptr);
  // The new polygon has no points yet. The object still hands the shape out, but reports it as not
  // usable, so a non-null collision shape alone does not mean it can be used.
  shape->setReferencedModel(QKModelPolygon::create(), true);
  auto object = QKModelObjectAsset::create();
  object->setAsset(asset);
  EXPECT_EQ(object->collisionShape(), shape->referencedModel());
  EXPECT_FALSE(object->hasUsableCollisionShape());
}

// --- entity proxies -----------------------------------------------------------------------------

std::vector<std::string> names(const std::vector<QKBaseAttribute*>& attributes) {
  // Keeps the order of the attributes, which the comparisons below depend on.
  std::vector<std::string> listed;
  for (const QKBaseAttribute* attribute : attributes) listed.push_back(attribute->name());
  return listed;
}

TEST_F(ImageObjects, ProxyPresentsItsPlacementThenTheEntityAssetsAttributes) {
  auto proxy = QKModelObjectEntityProxy::create("Crate");
  EXPECT_EQ(proxy->attributes().size(), proxy->attributesCount());  // no entity asset: its own list
  EXPECT_EQ(proxy->entityAsset(), nullptr);
  EXPECT_EQ(proxy->displaySprite(), nullptr);

  // A plain object stands ahead of the entity asset and a second entity asset follows it. The
  // proxy must pass over children of other kinds and settle on the first that fits.
  proxy->addChild(QKModelObject::create(), true);
  auto entity = QKModelEntityAsset::create();
  proxy->addChild(entity, true);
  proxy->addChild(QKModelEntityAsset::create(), true);
  EXPECT_EQ(proxy->entityAsset(), entity);

  std::vector<QKBaseAttribute*> listed = proxy->attributes();
  // Ten entries: four of the proxy's own eight, then six of the entity asset's ten. "Hidden" and
  // "Asset" exist on both models, and the ones listed are the entity asset's.
  EXPECT_EQ(names(listed), (std::vector<std::string>{"Name", "Position", "Rotation", "Scale", "Hidden", "Locked",
                                                     "Duration", "Looped", "Global Z", "Asset"}));
  for (std::size_t i = 0; i < listed.size(); ++i) {
    // The index decides the expected owner: 0 to 3 belong to the proxy, 4 to 9 to the entity
    // asset. Names alone could not tell the two "Asset" attributes apart.
    EXPECT_EQ(listed[i]->model(), i < 4 ? static_cast<QKModel*>(proxy.get()) : entity.get()) << listed[i]->name();
  }
  // The combined list is only a view. Both models keep their full lists, so attributes().size()
  // and attributesCount() may differ on a proxy, here 10 against 8.
  EXPECT_EQ(proxy->attributesCount(), 8u);  // the proxy's own list is unchanged
  EXPECT_EQ(names(entity->attributes()).size(), 10u);
}

TEST_F(ImageObjects, ProxyShowsTheSpriteOfItsEntityAssetsAsset) {
  auto proxy = QKModelObjectEntityProxy::create("Crate");
  auto entity = QKModelEntityAsset::create();
  proxy->addChild(entity, true);
  EXPECT_EQ(proxy->displaySprite(), nullptr);  // the entity asset has no asset yet

  auto asset = shownAsset();
  auto* entityAsset = static_cast<QKAttributeAsset*>(entity->findAttribute("Asset"));
  // The asset is set on the entity asset's attribute, not on the proxy, and the proxy's sprite
  // follows without any further call.
  entityAsset->setReferencedModel(asset, true);
  EXPECT_EQ(proxy->displaySprite(), asset->shown);
  EXPECT_EQ(proxy->asset(), nullptr);  // its own "Asset" plays no part
}

}  // namespace
