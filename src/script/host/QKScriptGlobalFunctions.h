// The global functions of the script API: setTimeout (which does nothing), log, warning, error,
// bezierPoint and HSVtoRGB.
#pragma once

#include <jsapi.h>

// Defines them on the global object (in its realm); each failure logs "Function Define Error"
// and the others are still defined.
void defineScriptGlobalFunctions(JSContext* cx, JS::HandleObject global);
