/*
 * Fills the host's class table by calling the installer of each script class header included here,
 * one after another. The installers take no arguments and return nothing, so the order of the
 * calls is all this code decides. The record installers are meant to run before the host starts,
 * so this call has to come first.
 */
#include "scriptclasses/QKScriptClasses.h"

#include "scriptclasses/QKScriptAdsClass.h"
#include "scriptclasses/QKScriptAnimationComponentClass.h"
#include "scriptclasses/QKScriptCameraClass.h"
#include "scriptclasses/QKScriptComponentCollisionClass.h"
#include "scriptclasses/QKScriptComponentPhysics3DClass.h"
#include "scriptclasses/QKScriptComponentScriptClass.h"
#include "scriptclasses/QKScriptEntityClass.h"
#include "scriptclasses/QKScriptInputClass.h"
#include "scriptclasses/QKScriptLabelClasses.h"
#include "scriptclasses/QKScriptLightClasses.h"
#include "scriptclasses/QKScriptLinkerClass.h"
#include "scriptclasses/QKScriptModel3DClass.h"
#include "scriptclasses/QKScriptPhysicsWorldClass.h"
#include "scriptclasses/QKScriptSceneClass.h"
#include "scriptclasses/QKScriptScenePathClass.h"
#include "scriptclasses/QKScriptSystemClass.h"
#include "scriptclasses/QKScriptUiClasses.h"

// A new class needs its header included above and its call placed here with care, because the
// position of the call is the position its record takes.
void installScriptClasses() {
  installComponentScriptClass();
  installEntityClass();
  installSceneClass();
  installCameraClass();
  installScenePathClass();
  installModel3DClass();
  installAnimationComponentClass();
  installSystemClass();
  installAdsClass();
  installInputClass();
  installComponentPhysics3DClass();
  installComponentCollisionClass();
  installLinkerClass();
  installPhysicsWorldClass();
  installLabelClasses();
  installLightClasses();
  installUiClasses();
}
