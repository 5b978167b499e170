// The "ScenePath" class: the script's handle on the scene path of a 3D scene: the distance
// travelled, the anchor that moves along the path, and the mapping between points and path
// distances (in node units). A handle is weak: once its path is gone every operation answers
// its default.
#pragma once

#include <jsapi.h>

class QKScenePath;

// A new "ScenePath" object for the path; null for a null path and while no host runs.
JSObject* jsNewScenePath(JSContext* cx, QKScenePath* path);
// Installs the class's record; before the host starts.
void installScenePathClass();
