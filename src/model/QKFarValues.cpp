#include "model/QKFarValues.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "base/QKDebugLog.h"
#include "model/QKModel.h"

namespace {

std::mutex gFarMutex;
// The models said, by id and name: a project loaded again may give an id to another model.
std::set<std::pair<std::uint32_t, std::string>> gFarModelsSaid;
long gFarRefusals = 0;

}  // namespace

void refuseFarModel(const QKModel& model, const char* what) {
  const std::string name = model.name();
  {
    std::lock_guard<std::mutex> lock(gFarMutex);
    ++gFarRefusals;
    if (!gFarModelsSaid.emplace(model.id(), name).second) return;
  }
  debugLog("[physics] the model \"%s\" (id %u) is refused: its %s lies beyond %g, farther than the physics world holds",
           printableText(name).c_str(), model.id(), what, static_cast<double>(QKWorldBounds::kFarthest));
}

long farModelRefusals() {
  std::lock_guard<std::mutex> lock(gFarMutex);
  return gFarRefusals;
}
