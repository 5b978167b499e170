/*
 * Fills a controller's registry with the concrete model classes and hands the filling function
 * over as the class source. At start the program calls installModelClasses, which passes on only
 * the address of registerModelClasses; the filling itself happens when that function is called
 * with a controller. It writes to nothing but the controller it is given and keeps no state of its
 * own, so it gives one controller after another the same classes. Each class is a template
 * argument, so its header has to be included here, and a class without a line in the list does not
 * get into the registry through this function.
 */
#include "models/QKModelClassRegistry.h"

#include "models/QKModelAdNetwork.h"
#include "models/QKModelAssets.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelLinker.h"
#include "models/QKModelMotionObjects.h"
#include "models/QKModelNodes.h"
#include "models/QKModelObject.h"
#include "models/QKModelObjectAsset.h"
#include "models/QKModelObjectAssetKinds.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelObjectManipulators.h"
#include "models/QKModelObjectStoreButtons.h"
#include "models/QKModelParticleObjects.h"
#include "models/QKModelResources.h"
#include "models/QKModelScene.h"
#include "models/QKModelScreenScene.h"
#include "models/QKModelScreens.h"
#include "models/QKModelShapes.h"
#include "models/QKModelSpriteContainers.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "models/QKModelWorldObjects.h"
#include "models/components/QKModelAnimationComponents.h"
#include "models/components/QKModelCharacterComponents.h"
#include "models/components/QKModelComponentEvent.h"
#include "models/components/QKModelComponentScript.h"
#include "models/components/QKModelComponentState.h"
#include "models/components/QKModelEffectComponents.h"
#include "models/components/QKModelEntityBehaviourComponents.h"
#include "models/components/QKModelFlowComponents.h"
#include "models/components/QKModelInputComponents.h"
#include "models/components/QKModelLogicComponents.h"
#include "models/components/QKModelMovementComponents.h"
#include "models/components/QKModelPhysics3DComponents.h"
#include "models/components/QKModelPointerComponents.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelCamera.h"
#include "models/entities/QKModelEntityAsset.h"
#include "models/entities/QKModelEntityLabel.h"
#include "models/entities/QKModelEntityLinker.h"
#include "models/entities/QKModelLevelPaths.h"
#include "models/entities/QKModelLights.h"
#include "package/QKModelController.h"

// 129 classes, in a fixed order (the map itself keeps none).
void registerModelClasses(QKModelController& controller) {
  // The call passes the class and no object. The single settings model comes into being on the
  // first getInstance, which also adds it to the controller and registers releaseInstance for its
  // type; clone returns that same instance instead of a copy.
  controller.registerModelClass<QKModelGeneralSettings>();
  // Assets refer to several of the classes from here on: their sounds are QKModelSound, their
  // animations QKModelAnimation and their collision shape a QKModelPolygon. Standing above the
  // assets gives these no precedence, since the registry's map keeps no order.
  controller.registerModelClass<QKModelSprite>();
  controller.registerModelClass<QKModelSound>();
  controller.registerModelClass<QKModelFont>();
  controller.registerModelClass<QKModelPolygon>();
  controller.registerModelClass<QKModelCircle>();
  controller.registerModelClass<QKModelSpriteContainer>();
  controller.registerModelClass<QKModelAnimation>();
  controller.registerModelClass<QKModelAtlas>();
  controller.registerModelClass<QKModelAdNetwork>();
  // This is the base of the next three classes and also a class of its own: a plain asset has a
  // collision shape and group but returns no sprite container. Registering it does not cover its
  // subclasses, so each has its own line.
  controller.registerModelClass<QKModelAsset>();
  // The list takes QKModelAssetCharacter and not QKBaseModelAssetCharacter. The QKBase class holds
  // the attributes and getters but declares no kClassName; the final class adds that name.
  // Obstacles and power-ups are split the same way.
  controller.registerModelClass<QKModelAssetCharacter>();
  controller.registerModelClass<QKModelAssetObstacle>();
  controller.registerModelClass<QKModelAssetPowerup>();
  controller.registerModelClass<QKModelLinker>();
  // Forty lines in a row, down to QKModelObjectLabel, register classes whose names begin with
  // QKModelObject.
  controller.registerModelClass<QKModelObject>();
  controller.registerModelClass<QKModelObjectAccelerometer>();
  controller.registerModelClass<QKModelObjectAsset>();
  // An asset and the object that places it are separate classes with similar names.
  // QKModelAssetCharacter above is the reusable description, so neither line can stand in for the
  // other.
  controller.registerModelClass<QKModelObjectAssetCharacter>();
  controller.registerModelClass<QKModelObjectAssetPowerup>();
  controller.registerModelClass<QKModelObjectAssetUnit>();
  controller.registerModelClass<QKModelObjectEntityProxy>();
  controller.registerModelClass<QKModelObjectBackground>();
  controller.registerModelClass<QKModelObjectButton>();
  controller.registerModelClass<QKModelObjectButtonCharacterUnlock>();
  controller.registerModelClass<QKModelObjectButtonControl>();
  controller.registerModelClass<QKModelObjectButtonFacebook>();
  controller.registerModelClass<QKModelObjectButtonPowerup>();
  controller.registerModelClass<QKModelObjectButtonPurchase>();
  controller.registerModelClass<QKModelObjectButtonRevokeConsent>();
  controller.registerModelClass<QKModelObjectButtonSoundControl>();
  controller.registerModelClass<QKModelObjectButtonSwitch>();
  controller.registerModelClass<QKModelObjectButtonUrl>();
  controller.registerModelClass<QKModelObjectCharacterSelector>();
  controller.registerModelClass<QKModelObjectEventObserver>();
  controller.registerModelClass<QKModelObjectFlag>();
  controller.registerModelClass<QKModelObjectGatekeeper>();
  controller.registerModelClass<QKModelObjectGroup>();
  controller.registerModelClass<QKModelObjectImage>();
  controller.registerModelClass<QKModelObjectInstance>();
  controller.registerModelClass<QKModelObjectLight>();
  controller.registerModelClass<QKModelObjectLoadingBar>();
  controller.registerModelClass<QKModelObjectLockButton>();
  controller.registerModelClass<QKModelObjectLogic>();
  controller.registerModelClass<QKModelObjectManipulator>();
  controller.registerModelClass<QKModelObjectMirror>();
  controller.registerModelClass<QKModelObjectParticles>();
  controller.registerModelClass<QKModelObjectParticlesEmitter>();
  controller.registerModelClass<QKModelObjectPath>();
  controller.registerModelClass<QKModelObjectScreenJump>();
  controller.registerModelClass<QKModelObjectSwipeControl>();
  controller.registerModelClass<QKModelObjectTeleport>();
  controller.registerModelClass<QKModelObjectTrail>();
  controller.registerModelClass<QKModelObjectUnlocker>();
  controller.registerModelClass<QKModelObjectLabel>();
  controller.registerModelClass<QKModelLevelSection>();
  controller.registerModelClass<QKModelScreen>();
  controller.registerModelClass<QKModelScreenStart>();
  controller.registerModelClass<QKModelScreenScene>();
  // These three names start with QKNode and lack the "Model" of the others, so a text search for
  // QKModel alone finds the calls but does not match the class names.
  controller.registerModelClass<QKNodeScene>();
  controller.registerModelClass<QKNodeUI>();
  controller.registerModelClass<QKNodeUIStart>();
  // Components do not form one block. Nineteen stand here, and more follow further down between
  // scene, light, level and entity classes, so search the whole list before adding one.
  controller.registerModelClass<QKModelComponentCharacterGameplaySettings>();
  controller.registerModelClass<QKModelComponentCharacterIcon>();
  controller.registerModelClass<QKModelComponentDamage>();
  controller.registerModelClass<QKModelComponentDeletionThreshold>();
  controller.registerModelClass<QKModelComponentForcedMovement>();
  controller.registerModelClass<QKModelComponentHealth>();
  controller.registerModelClass<QKModelComponentIsoJump>();
  controller.registerModelClass<QKModelComponentMotor>();
  controller.registerModelClass<QKModelComponentMove>();
  controller.registerModelClass<QKModelComponentRotationMapper>();
  controller.registerModelClass<QKModelComponentSlide>();
  controller.registerModelClass<QKModelComponentSpawner>();
  controller.registerModelClass<QKModelComponentWakeup>();
  controller.registerModelClass<QKModelComponentScore>();
  controller.registerModelClass<QKModelComponentAnimation3D>();
  controller.registerModelClass<QKModelComponentAnimation>();
  controller.registerModelClass<QKModelComponentPhysics3D>();
  // QKModelComponentPhysics3DMove, QKModelComponentMove3D and the earlier QKModelComponentMove are
  // three different types, each with its own line.
  controller.registerModelClass<QKModelComponentPhysics3DMove>();
  controller.registerModelClass<QKModelComponentMove3D>();
  controller.registerModelClass<QKModelAssetUnitActor>();
  controller.registerModelClass<QKModelAssetUnitActorUi>();
  controller.registerModelClass<QKModelAssetActor>();
  controller.registerModelClass<QKModelEntityAsset>();
  controller.registerModelClass<QKModelLightSun>();
  controller.registerModelClass<QKModelScene>();
  controller.registerModelClass<QKModelCamera>();
  controller.registerModelClass<QKModelMesh>();
  controller.registerModelClass<QKModelComponentConverter>();
  controller.registerModelClass<QKModelComponentJoystick>();
  controller.registerModelClass<QKModelComponentTimer>();
  controller.registerModelClass<QKModelComponentAnimationCurve>();
  controller.registerModelClass<QKModelComponentMath>();
  controller.registerModelClass<QKModelLevelBorder>();
  controller.registerModelClass<QKModelComponentLevelPath>();
  controller.registerModelClass<QKModelComponentDistance>();
  controller.registerModelClass<QKModelComponentFollow>();
  controller.registerModelClass<QKModelComponentTrail>();
  controller.registerModelClass<QKModelComponentCollision>();
  controller.registerModelClass<QKModelComponentState>();
  controller.registerModelClass<QKModelComponentDelay>();
  controller.registerModelClass<QKModelComponentRemove>();
  controller.registerModelClass<QKModelComponentAttraction>();
  controller.registerModelClass<QKModelComponentTouch>();
  controller.registerModelClass<QKModelComponentShape>();
  // Three classes end in Linker: this one, QKModelLinker near the top and QKModelEntityLinker
  // below. The same goes for Label, with an object, a component and an entity class.
  controller.registerModelClass<QKModelComponentLinker>();
  controller.registerModelClass<QKModelComponentScript>();
  controller.registerModelClass<QKModelComponentLabel>();
  controller.registerModelClass<QKModelComponentEvent>();
  controller.registerModelClass<QKModelComponentSound>();
  controller.registerModelClass<QKModelComponentKeyButton>();
  controller.registerModelClass<QKModelComponentKeyMove>();
  controller.registerModelClass<QKModelComponentParticles>();
  controller.registerModelClass<QKModelComponentUIButton>();
  controller.registerModelClass<QKModelEntityLabel>();
  controller.registerModelClass<QKModelComponentMouseButton>();
  controller.registerModelClass<QKModelComponentMouseMove>();
  controller.registerModelClass<QKModelComponentMouseScroll>();
  controller.registerModelClass<QKModelEntityLinker>();
  // Not the same class as QKModelComponentLevelPath above; both need their line.
  controller.registerModelClass<QKModelLevelPath>();
  controller.registerModelClass<QKModelEntityPointLight>();
  controller.registerModelClass<QKModelEntitySpotLight>();
  controller.registerModelClass<QKModelRandomNode>();
  controller.registerModelClass<QKModelComponentBillboardIcon>();
  controller.registerModelClass<QKModelComponentGroup>();
  controller.registerModelClass<QKModelComponentPostEffects>();
  controller.registerModelClass<QKModelComponentSimpleEffects>();
  // The list names each class once. One more class means one more line, the include of its header,
  // and a new count in the comment above the function: 129 becomes 130.
  controller.registerModelClass<QKModelComponentGaussianBlurEffect>();
}

// Passing the function instead of calling it means that no controller is needed as an argument
// here. A plain function has no owner and lives as long as the program, so the stored address
// cannot dangle.
void installModelClasses() { QKModelController::setClassSource(&registerModelClasses); }
