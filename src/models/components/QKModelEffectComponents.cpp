#include "models/components/QKModelEffectComponents.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "model/QKPackedMap.h"

namespace {

constexpr char kScriptKey[] = "script";

}  // namespace

// --- QKBaseModelComponentParticles -------------------------------------------------------------

std::string QKBaseModelComponentParticles::effectFilePath() const {
  return "data/effects/QKModelComponentParticles_ID" + std::to_string(id()) + ".pu";
}

void QKBaseModelComponentParticles::registerKeys() const {
  QKModelComponent::registerKeys();
  keyNameSet().insert(kScriptKey);
}

void QKBaseModelComponentParticles::packAttributes(QKPackedMap& map) const {
  QKModelComponent::packAttributes(map);
  map.addString(kScriptKey, script_);
}

void QKBaseModelComponentParticles::unpackAttributes(const QKPackedMap& map) {
  map.getString(kScriptKey, script_);
  QKModelComponent::unpackAttributes(map);
}

// --- QKBaseModelComponentGroup -----------------------------------------------------------------

void QKBaseModelComponentGroup::copyChildrenFrom(const std::shared_ptr<QKModel>& source, bool deep, bool registerClones,
                                                 bool silent) {
  if (!deep || !source) {
    QKModelComponent::copyChildrenFrom(source, deep, registerClones, silent);
    return;
  }
  // The source's children with their clones, in child order.
  std::vector<std::pair<std::shared_ptr<QKModel>, std::shared_ptr<QKModel>>> clones;
  std::unordered_map<const QKModel*, QKModel*> cloneOf;
  for (const std::shared_ptr<QKModel>& child : std::vector<std::shared_ptr<QKModel>>(source->children())) {
    std::shared_ptr<QKModel> clone = child->clone(true, registerClones);
    cloneOf.emplace(child.get(), clone.get());
    clones.emplace_back(child, clone);
    addChild(clone, silent);
  }
  // Seen from the output side, each connection between two children moves onto their clones.
  for (const auto& [child, clone] : clones) {
    for (QKBaseAttribute* output : child->attributes()) {
      if (output->connectionKind() != kConnectionOutput) continue;
      // A copy: connecting a single-connection input may drop one of the output's partners.
      const std::vector<QKBaseAttribute*> partners = output->connections();
      for (QKBaseAttribute* partner : partners) {
        auto partnerClone = cloneOf.find(partner->model());
        if (partnerClone == cloneOf.end()) continue;
        QKBaseAttribute* clonedOutput = clone->findAttribute(output->name());
        if (!clonedOutput) continue;
        clonedOutput->disconnect(partner, true);
        clonedOutput->connect(partnerClone->second->findAttribute(partner->name()), true);
      }
    }
  }
  // An input's copy joined the outputs of the source's children too: the clones are a group of
  // their own, and the source's children keep only their own connections.
  for (const auto& [child, clone] : clones) {
    for (QKBaseAttribute* attribute : clone->attributes()) {
      const std::vector<QKBaseAttribute*> partners = attribute->connections();
      for (QKBaseAttribute* partner : partners) {
        if (cloneOf.count(partner->model()) != 0) attribute->disconnect(partner, true);
      }
    }
  }
}
