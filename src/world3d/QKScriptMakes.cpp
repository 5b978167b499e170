#include "world3d/QKScriptMakes.h"

#include <algorithm>

void QKScriptMake::beginSample() {
  ++sampling_;
  if (made_ + 1 < kSamples) return;
  // Half the count on, and up to half again, by a hash of the count.
  const std::uint64_t half = made_ / 2 + 1;
  nextSample_ = made_ + half + ((made_ * 2654435761u) >> 7) % half;
}

void QKScriptMake::notePartialSample(std::uint64_t bytes) {
  if (sampleCount_ == 0 && bytes > cost_) setCost(bytes);
}

void QKScriptMake::endSample(std::uint64_t bytes) {
  if (sampling_ > 0) --sampling_;
  samples_[sampleCount_++ % kSamples] = bytes;
  const std::uint64_t a = samples_[0];
  const std::uint64_t b = samples_[1];
  const std::uint64_t c = samples_[2];
  if (sampleCount_ == 1) {
    setCost(a);
  } else if (sampleCount_ == 2) {
    // Of two, the smaller: the first of a make is the one that may have loaded what others share.
    setCost(std::min(a, b));
  } else {
    setCost(std::max(std::min(a, b), std::min(std::max(a, b), c)));
  }
}

void QKScriptMake::abandonSample() {
  if (sampling_ > 0) --sampling_;
}

void QKScriptMake::take() {
  ++made_;
  ++live_;
  ++holdings_->entities;
  holdings_->bytes += cost_;
  holdings_->charged += cost_;
}

void QKScriptMake::release() {
  if (live_ == 0) return;
  --live_;
  --holdings_->entities;
  holdings_->bytes -= std::min(holdings_->bytes, cost_);
}

void QKScriptMake::setCost(std::uint64_t cost) {
  // The live entities of the make are charged at the new measure.
  holdings_->bytes = holdings_->bytes - std::min(holdings_->bytes, cost_ * live_) + cost * live_;
  cost_ = cost;
}
