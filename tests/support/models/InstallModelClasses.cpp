// Linked into the test binaries that load projects: every controller they make knows every
// model class, as the player's does once it has started.
#include "models/QKModelClassRegistry.h"

namespace {
[[maybe_unused]] const bool kInstalled = (installModelClasses(), true);
}  // namespace
