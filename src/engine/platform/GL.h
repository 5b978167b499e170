// The GL entry points (through GLEW), and whether a context is there to call them on.
#pragma once

#include <GL/glew.h>

namespace engine {

// True while a GL context is current on the main thread with its functions loaded.
// Without one the engine runs headless: textures keep their pixels for a later upload,
// programs keep their sources, and the renderer records commands without drawing.
bool isGLContextReady();
// Set by the window when it creates or destroys its context.
void setGLContextReady(bool ready);

}  // namespace engine
