// Linked into the programs that render under the sanitizers (the rendering tests, and the
// demo in sanitizer builds). SDL unloads the EGL and Mesa libraries when its video
// subsystem stops, and LeakSanitizer then reports everything the driver still held from
// its own globals as leaked, from code it can no longer name. Keeping the libraries
// loaded until the process ends leaves that memory reachable and the driver's frames
// named, so the suppression file (tests/lsan.supp) can tell driver leaks from ours.
#include <dlfcn.h>

namespace {

__attribute__((constructor)) void keepGLDriverLoaded() {
  const char* libraries[] = {
      "libEGL.so.1",
      "libEGL_mesa.so.0",
      "libGLX_mesa.so.0",
      "libGLdispatch.so.0",
      "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
      "/usr/lib/dri/swrast_dri.so",
  };
  for (const char* library : libraries) {
    // A missing library (another platform's layout) is simply not kept.
    dlopen(library, RTLD_LAZY | RTLD_NODELETE);
  }
}

}  // namespace
