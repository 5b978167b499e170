/*
 * Constructs the actor assets that hold an object of their own outside the child and attribute
 * lists. The base copy cannot carry such an object over, so each copy constructor here makes its
 * own.
 */
#include "models/entities/QKModelActorAssets.h"

#include "models/QKModelResources.h"
#include "models/QKModelSpriteContainers.h"

QKModelAssetUnitActorUi::QKModelAssetUnitActorUi(const std::string& name)
    : QKModelKind(name), spriteContainer_(QKModelSpriteContainer::create()) {
  spriteContainer_->addChild(QKModelSprite::create(), true);
}

// The source's container is dereferenced unchecked because both constructors fill it.
QKModelAssetUnitActorUi::QKModelAssetUnitActorUi(const QKModelAssetUnitActorUi& source)
    : QKModelKind(source),
      spriteContainer_(std::static_pointer_cast<QKModelSpriteContainer>(source.spriteContainer_->clone(true, true))) {}

QKModelAssetActor::QKModelAssetActor(const std::string& name)
    : QKModelKind(name), storeIdentifier_(std::make_unique<QKAttributeString>("Store Identifier", nullptr)) {}

QKModelAssetActor::QKModelAssetActor(const QKModelAssetActor& source)
    : QKModelKind(source), storeIdentifier_(std::make_unique<QKAttributeString>("Store Identifier", nullptr)) {}
