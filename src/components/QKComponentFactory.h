// The factory's table from component-model kind to runtime class, and the hook through which
// the script classes make script components (they compile the model's script and bind it).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class QKComponent;
class QKComponentScript;
class QKModel;
class QKModelComponentScript;

// Makes the script component of a script model: one reference for the caller, or null when the
// script cannot make one.
using QKComponentScriptMaker = QKComponentScript* (*)(const std::shared_ptr<QKModelComponentScript>& model);
// Not owned; null: script models make no component. Main thread only.
void installComponentScriptMaker(QKComponentScriptMaker maker);

// One row: the exact model class and the runtime class it gives (null for the script row,
// which goes through the script maker).
struct QKComponentKindRow {
  std::uint32_t modelTypeId;
  QKComponent* (*make)();
};
// The rows in the order the factory compares them.
const std::vector<QKComponentKindRow>& componentKindTable();
