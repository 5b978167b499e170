// The class registry: every model class a pack may name, by its "Class Name".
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
void QKModelController::registerModelClasses() {
  // The class is passed as a template argument, not as text, so a misspelled or renamed class, or
  // one that no included header declares, stops the build instead of failing during a load. A new
  // class therefore needs its header among the includes and a line of its own here.
  registerModelClass<QKModelGeneralSettings>();
  registerModelClass<QKModelSprite>();
  registerModelClass<QKModelSound>();
  registerModelClass<QKModelFont>();
  registerModelClass<QKModelPolygon>();
  registerModelClass<QKModelCircle>();
  registerModelClass<QKModelSpriteContainer>();
  registerModelClass<QKModelAnimation>();
  registerModelClass<QKModelAtlas>();
  registerModelClass<QKModelAdNetwork>();
  // The QKModelAsset names and the QKModelObjectAsset names below are separate types with separate
  // lines, and the two sets do not pair up: QKModelAssetObstacle has no QKModelObjectAsset
  // counterpart in this list, and QKModelObjectAssetUnit has no plain QKModelAssetUnit beside it.
  registerModelClass<QKModelAsset>();
  registerModelClass<QKModelAssetCharacter>();
  registerModelClass<QKModelAssetObstacle>();
  registerModelClass<QKModelAssetPowerup>();
  registerModelClass<QKModelLinker>();
  // A template argument stands for exactly the type written, so this line does not extend to
  // classes derived from it. That is why the general class and the more specific ones with longer
  // names are all listed.
  registerModelClass<QKModelObject>();
  registerModelClass<QKModelObjectAccelerometer>();
  registerModelClass<QKModelObjectAsset>();
  registerModelClass<QKModelObjectAssetCharacter>();
  registerModelClass<QKModelObjectAssetPowerup>();
  registerModelClass<QKModelObjectAssetUnit>();
  registerModelClass<QKModelObjectEntityProxy>();
  registerModelClass<QKModelObjectBackground>();
  // The plain button comes first and nine more specific ones follow it, down to
  // QKModelObjectButtonUrl. QKModelObjectLockButton is not in this run, as its name is built the
  // other way round; it stands further down.
  registerModelClass<QKModelObjectButton>();
  registerModelClass<QKModelObjectButtonCharacterUnlock>();
  registerModelClass<QKModelObjectButtonControl>();
  registerModelClass<QKModelObjectButtonFacebook>();
  registerModelClass<QKModelObjectButtonPowerup>();
  registerModelClass<QKModelObjectButtonPurchase>();
  registerModelClass<QKModelObjectButtonRevokeConsent>();
  registerModelClass<QKModelObjectButtonSoundControl>();
  registerModelClass<QKModelObjectButtonSwitch>();
  registerModelClass<QKModelObjectButtonUrl>();
  registerModelClass<QKModelObjectCharacterSelector>();
  registerModelClass<QKModelObjectEventObserver>();
  registerModelClass<QKModelObjectFlag>();
  registerModelClass<QKModelObjectGatekeeper>();
  registerModelClass<QKModelObjectGroup>();
  registerModelClass<QKModelObjectImage>();
  registerModelClass<QKModelObjectInstance>();
  registerModelClass<QKModelObjectLight>();
  registerModelClass<QKModelObjectLoadingBar>();
  registerModelClass<QKModelObjectLockButton>();
  registerModelClass<QKModelObjectLogic>();
  registerModelClass<QKModelObjectManipulator>();
  registerModelClass<QKModelObjectMirror>();
  registerModelClass<QKModelObjectParticles>();
  registerModelClass<QKModelObjectParticlesEmitter>();
  registerModelClass<QKModelObjectPath>();
  registerModelClass<QKModelObjectScreenJump>();
  registerModelClass<QKModelObjectSwipeControl>();
  registerModelClass<QKModelObjectTeleport>();
  registerModelClass<QKModelObjectTrail>();
  registerModelClass<QKModelObjectUnlocker>();
  // The list is not sorted by name, as this line after QKModelObjectUnlocker shows. Search the
  // whole function before adding a class, since its place cannot be worked out from the alphabet.
  registerModelClass<QKModelObjectLabel>();
  registerModelClass<QKModelLevelSection>();
  registerModelClass<QKModelScreen>();
  registerModelClass<QKModelScreenStart>();
  registerModelClass<QKModelScreenScene>();
  // These three names start with QKNode instead of QKModel, so a search or a scripted edit that
  // goes by the QKModel prefix passes over them.
  registerModelClass<QKNodeScene>();
  registerModelClass<QKNodeUI>();
  registerModelClass<QKNodeUIStart>();
  // The component classes start here but do not form one block: assets, the scene, the camera, the
  // mesh, level and entity classes stand between them further down. A change meant for all
  // components has to go through the list to its end.
  registerModelClass<QKModelComponentCharacterGameplaySettings>();
  registerModelClass<QKModelComponentCharacterIcon>();
  registerModelClass<QKModelComponentDamage>();
  registerModelClass<QKModelComponentDeletionThreshold>();
  registerModelClass<QKModelComponentForcedMovement>();
  registerModelClass<QKModelComponentHealth>();
  registerModelClass<QKModelComponentIsoJump>();
  registerModelClass<QKModelComponentMotor>();
  registerModelClass<QKModelComponentMove>();
  registerModelClass<QKModelComponentRotationMapper>();
  registerModelClass<QKModelComponentSlide>();
  registerModelClass<QKModelComponentSpawner>();
  registerModelClass<QKModelComponentWakeup>();
  registerModelClass<QKModelComponentScore>();
  registerModelClass<QKModelComponentAnimation3D>();
  registerModelClass<QKModelComponentAnimation>();
  registerModelClass<QKModelComponentPhysics3D>();
  registerModelClass<QKModelComponentPhysics3DMove>();
  // QKModelComponentMove, QKModelComponentPhysics3DMove and this class are three different types.
  // Writing one in place of another still compiles, but then one type is registered twice and the
  // other not at all.
  registerModelClass<QKModelComponentMove3D>();
  registerModelClass<QKModelAssetUnitActor>();
  registerModelClass<QKModelAssetUnitActorUi>();
  registerModelClass<QKModelAssetActor>();
  registerModelClass<QKModelEntityAsset>();
  registerModelClass<QKModelLightSun>();
  registerModelClass<QKModelScene>();
  registerModelClass<QKModelCamera>();
  registerModelClass<QKModelMesh>();
  registerModelClass<QKModelComponentConverter>();
  registerModelClass<QKModelComponentJoystick>();
  registerModelClass<QKModelComponentTimer>();
  registerModelClass<QKModelComponentAnimationCurve>();
  registerModelClass<QKModelComponentMath>();
  registerModelClass<QKModelLevelBorder>();
  // Not to be confused with QKModelLevelPath near the end of the list: both are declared types, so
  // the compiler does not notice when they are swapped or when one is taken for a repeat of the
  // other and deleted.
  registerModelClass<QKModelComponentLevelPath>();
  registerModelClass<QKModelComponentDistance>();
  registerModelClass<QKModelComponentFollow>();
  registerModelClass<QKModelComponentTrail>();
  registerModelClass<QKModelComponentCollision>();
  registerModelClass<QKModelComponentState>();
  registerModelClass<QKModelComponentDelay>();
  registerModelClass<QKModelComponentRemove>();
  registerModelClass<QKModelComponentAttraction>();
  registerModelClass<QKModelComponentTouch>();
  registerModelClass<QKModelComponentShape>();
  // Three classes have names ending in Linker: QKModelLinker near the top, this component and
  // QKModelEntityLinker below. The same holds for Label, with an object, a component and an entity
  // class, and each needs its own line.
  registerModelClass<QKModelComponentLinker>();
  registerModelClass<QKModelComponentScript>();
  registerModelClass<QKModelComponentLabel>();
  registerModelClass<QKModelComponentEvent>();
  registerModelClass<QKModelComponentSound>();
  registerModelClass<QKModelComponentKeyButton>();
  registerModelClass<QKModelComponentKeyMove>();
  registerModelClass<QKModelComponentParticles>();
  registerModelClass<QKModelComponentUIButton>();
  registerModelClass<QKModelEntityLabel>();
  registerModelClass<QKModelComponentMouseButton>();
  registerModelClass<QKModelComponentMouseMove>();
  registerModelClass<QKModelComponentMouseScroll>();
  registerModelClass<QKModelEntityLinker>();
  registerModelClass<QKModelLevelPath>();
  // The light classes are spread out: QKModelObjectLight and QKModelLightSun are registered above,
  // the point and spot lights here.
  registerModelClass<QKModelEntityPointLight>();
  registerModelClass<QKModelEntitySpotLight>();
  registerModelClass<QKModelRandomNode>();
  registerModelClass<QKModelComponentBillboardIcon>();
  registerModelClass<QKModelComponentGroup>();
  registerModelClass<QKModelComponentPostEffects>();
  registerModelClass<QKModelComponentSimpleEffects>();
  // The number of classes stated above the function is written by hand, so it has to change
  // whenever a line is added or removed.
  registerModelClass<QKModelComponentGaussianBlurEffect>();
}
