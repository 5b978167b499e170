// The runtime classes of the component-model kinds, one per row of the factory's table. Each
// kind's behaviour comes with its own work; until then a kind is a component that does nothing
// of its own (the script component has its own header).
#pragma once

#include "components/QKComponent.h"
#include "components/QKComponentAnimation3D.h"
#include "components/QKComponentCollision.h"
#include "components/QKComponentPhysics3D.h"

class QKComponentMotor : public QKComponent {};
class QKComponentIsoJump : public QKComponent {};
class QKComponentSlide : public QKComponent {};
class QKComponentMove : public QKComponent {};
class QKComponentRotationMapper : public QKComponent {};
class QKComponentHealth : public QKComponent {};
class QKComponentPhysics3DMove : public QKComponent {};
class QKComponentMove3D : public QKComponent {};
class QKComponentAnimationCurve : public QKComponent {};
class QKComponentMath : public QKComponent {};
class QKComponentLevelPath : public QKComponent {};
class QKComponentDistance : public QKComponent {};
class QKComponentFollow : public QKComponent {};
class QKComponentTrail : public QKComponent {};
class QKComponentSpawner : public QKComponent {};
class QKComponentTouch : public QKComponent {};
class QKComponentKeyButton : public QKComponent {};
class QKComponentKeyMove : public QKComponent {};
class QKComponentLabel : public QKComponent {};
class QKComponentParticles : public QKComponent {};
class QKComponentAnimation : public QKComponent {};
class QKComponentLinker : public QKComponent {};
class QKComponentState : public QKComponent {};
class QKComponentDelay : public QKComponent {};
class QKComponentEvent : public QKComponent {};
class QKComponentRemove : public QKComponent {};
class QKComponentAttraction : public QKComponent {};
class QKComponentSound : public QKComponent {};
class QKComponentJoystick : public QKComponent {};
class QKComponentConverter : public QKComponent {};
class QKComponentTimer : public QKComponent {};
class QKComponentUIButton : public QKComponent {};
class QKComponentMouseButton : public QKComponent {};
class QKComponentMouseMove : public QKComponent {};
class QKComponentMouseScroll : public QKComponent {};
class QKComponentPostEffects : public QKComponent {};
