// The class registry: every model class a pack may name, by its "Class Name".
#include "package/QKModelController.h"

void QKModelController::registerModelClasses() {
  // TODO(#4): the registered model classes, in the order of the registry table, each with
  // registerModelClass<QKModelX>().
}
