// The "Camera" class: the script's handle on a camera entity (the scene's, an entity's or an
// interface screen's): its offset transform, follow settings, projection, and the conversions
// between the window and the world. A handle is weak: once its camera is gone every operation
// answers as for an object without a camera.
#pragma once

#include <jsapi.h>

class QKEntityCameraCc;

// A new "Camera" object for the camera; null for a null camera and while no host runs.
JSObject* jsNewCamera(JSContext* cx, QKEntityCameraCc* camera);
// Installs the class's record; before the host starts.
void installCameraClass();
