// The "Ui", "Button", "Image", "Node" and "Animation" classes: the interface screen shown now
// (finding its objects by name, its music, its camera), handles on its buttons and images, a
// plain node handle, and 2D animations shown on a billboard over a 3D entity. Button, Image and
// Animation objects are weak: once their node is destroyed they reach nothing.
#pragma once

#include <jsapi.h>

class QKPScreenUi;

// The screen's "Ui" wrapper (made with the screen); null for a null screen or one made without a
// script host.
JSObject* jsUiObject(QKPScreenUi* screen);
// Installs the five classes' records; before the host starts.
void installUiClasses();
