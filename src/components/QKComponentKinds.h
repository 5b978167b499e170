// The runtime classes of the component-model kinds, one per row of the factory's table (the
// script component has its own header).
#pragma once

#include "components/QKComponent.h"
#include "components/QKComponentAnimation.h"
#include "components/QKComponentAnimation3D.h"
#include "components/QKComponentCollision.h"
#include "components/QKComponentParticles.h"
#include "components/QKComponentPhysics3D.h"
#include "components/QKComponentPostEffects.h"
#include "components/QKControlComponents.h"
#include "components/QKFieldObjectComponents.h"
#include "components/QKInputComponents.h"
#include "components/QKLogicComponents.h"
#include "components/QKMotionComponents.h"
#include "components/QKPathComponents.h"
#include "components/QKPresentationComponents.h"
