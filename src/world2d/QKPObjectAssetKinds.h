// The asset objects of every kind, for the places that meet them all.
#pragma once

#include "world2d/QKPObjectAsset.h"
#include "world2d/QKPObjectAssetCharacter.h"
#include "world2d/QKPObjectAssetFlag.h"
#include "world2d/QKPObjectAssetGatekeeper.h"
#include "world2d/QKPObjectAssetLight.h"
#include "world2d/QKPObjectAssetLogic.h"
#include "world2d/QKPObjectAssetMirror.h"
#include "world2d/QKPObjectAssetParticles.h"
#include "world2d/QKPObjectAssetPath.h"
#include "world2d/QKPObjectAssetPowerup.h"
#include "world2d/QKPObjectAssetTeleport.h"
#include "world2d/QKPObjectAssetTrail.h"
#include "world2d/QKPObjectAssetUnit.h"
