#include "model/QKModelRelease.h"

#include <cstddef>
#include <unordered_map>
#include <utility>

#include "base/QKDebugLog.h"

namespace {

// One model reached from the caller's holds, with the holds counted on it.
struct ReachedModel {
  const QKModel* model;
  long counted;           // the caller's holds and those of the reached models
  std::size_t firstHeld;  // its own holds: held[firstHeld, endHeld) of the walk
  std::size_t endHeld;
  bool usedOutside;  // reached from a model held from outside (or held from outside itself)
};

class ModelGraphWalk {
 public:
  explicit ModelGraphWalk(std::size_t expected) {
    reached_.reserve(expected);
    indexOf_.reserve(expected);
  }

  void countCallerHold(const QKModel* model) { ++reached_[indexFor(model)].counted; }

  // Lists what every reached model holds, reaching further as it goes.
  void walk() {
    std::vector<const QKModel*> holds;
    for (std::size_t i = 0; i < reached_.size(); ++i) {
      holds.clear();
      reached_[i].model->collectHeldModels(holds);
      reached_[i].firstHeld = held_.size();
      for (const QKModel* model : holds) {
        const std::size_t target = indexFor(model);
        ++reached_[target].counted;
        held_.push_back(target);
      }
      reached_[i].endHeld = held_.size();
    }
  }

  // Marks the models held from outside and everything they reach.
  void markUsedOutside() {
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < reached_.size(); ++i) {
      const long owners = reached_[i].model->ownerCount();
      if (owners == reached_[i].counted) continue;
      // No owners known (a model never given its weak self) is a model held from outside too.
      if (owners > 0 && owners < reached_[i].counted) {
        // A hold was listed that the model does not have: its owners cannot be told apart.
        debugLog("[QKModelRelease] model %u (%s) has %ld owners but %ld holds were counted: it is kept",
                 reached_[i].model->id(), reached_[i].model->className(), owners, reached_[i].counted);
      }
      reached_[i].usedOutside = true;
      pending.push_back(i);
    }
    while (!pending.empty()) {
      const ReachedModel& from = reached_[pending.back()];
      pending.pop_back();
      for (std::size_t h = from.firstHeld; h < from.endHeld; ++h) {
        ReachedModel& target = reached_[held_[h]];
        if (target.usedOutside) continue;
        target.usedOutside = true;
        pending.push_back(held_[h]);
      }
    }
  }

  const std::vector<ReachedModel>& reached() const { return reached_; }

 private:
  std::size_t indexFor(const QKModel* model) {
    auto [found, added] = indexOf_.try_emplace(model, reached_.size());
    if (added) reached_.push_back({model, 0, 0, 0, false});
    return found->second;
  }

  std::vector<ReachedModel> reached_;
  std::unordered_map<const QKModel*, std::size_t> indexOf_;
  std::vector<std::size_t> held_;  // every reached model's holds, as indices, model after model
};

}  // namespace

std::vector<std::weak_ptr<QKModel>> releaseModelGraph(std::vector<std::shared_ptr<QKModel>> models) {
  ModelGraphWalk walk(models.size());
  for (const std::shared_ptr<QKModel>& model : models) {
    if (model) walk.countCallerHold(model.get());
  }
  walk.walk();
  walk.markUsedOutside();

  // Every model is held here while the references go, so that none is freed halfway.
  std::vector<std::shared_ptr<QKModel>> unused;
  std::vector<std::weak_ptr<QKModel>> stillUsed;
  for (const ReachedModel& reached : walk.reached()) {
    if (reached.usedOutside) {
      stillUsed.push_back(reached.model->sharedFromThis());
    } else {
      unused.push_back(reached.model->sharedFromThis());
    }
  }
  for (const std::shared_ptr<QKModel>& model : unused) model->dropAttributeHolds();
  models.clear();
  unused.clear();
  return stillUsed;
}
