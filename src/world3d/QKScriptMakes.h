// What the entities scripts made of a 3D scene cost, counted as they come and go. Entities of
// one make (the asset they show, or a linker) cost much the same, and what one costs is measured
// on a few of the make's entities as scripts ask for them (wantsSample): the heap blocks and pool
// pieces that building it and setting it up took and kept. Each entity scripts made holds its make's share
// until it is destroyed; the scene's sum of them is what its bound on script-made entities
// weighs. Growth of the process that no script-made entity keeps (textures decoded on a first
// draw, sound effects, the GL driver, other screens) is no part of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

// The sum over a scene's script-made entities still alive. Shared by the scene and its makes,
// since entities may go after the scene's own lists.
struct QKScriptHoldings {
  std::uint64_t bytes = 0;    // the live entities' costs, each at its make's latest measure
  std::size_t entities = 0;   // the live entities
  std::uint64_t charged = 0;  // every charge made, never taken back: a measurement subtracts what
                              // entities made inside it were charged
};

class QKScriptMake {
 public:
  // A make's cost is the median of its latest three measurements (one may have caught work of
  // something else, the first of a make may load what later ones share, and the allocator hands
  // out blocks it kept).
  static constexpr std::size_t kSamples = 3;

  explicit QKScriptMake(std::shared_ptr<QKScriptHoldings> holdings) : holdings_(std::move(holdings)) {}

  // What one entity of the make costs, in bytes: the median of the measurements done, or while
  // none is done the largest part measured so far (0 before the first).
  std::uint64_t cost() const { return cost_; }
  // Whether the next entity of the make is to be measured: the first three, then one at a place
  // between one and a half and two times the count of the one before, since entities of a make
  // may grow (a clone of a clone copies more than a clone of the scene's own entity). The place
  // is spread so that it does not fall where the scene's lists double as they grow (a list's new
  // room would be counted as the entity's).
  bool wantsSample() const { return made_ < kSamples || made_ == nextSample_; }

  // An entity of the make is being measured: it is built, then set up at the scene's next frame.
  void beginSample();
  // The part measured so far of an entity being measured: its building.
  void notePartialSample(std::uint64_t bytes);
  // Its measurement is done (building and setting up), or was given up (the entity was not made,
  // or went before it was set up).
  void endSample(std::uint64_t bytes);
  void abandonSample();

  // An entity of the make is made, or goes: its share is added to the holdings, or taken out.
  void take();
  void release();

 private:
  void setCost(std::uint64_t cost);

  std::shared_ptr<QKScriptHoldings> holdings_;
  std::uint64_t cost_ = 0;
  std::size_t live_ = 0;
  std::uint64_t made_ = 0;
  std::uint64_t nextSample_ = kSamples;            // the count at which the next is measured
  std::array<std::uint64_t, kSamples> samples_{};  // the latest, in turn
  std::size_t sampleCount_ = 0;                    // all done so far
  std::size_t sampling_ = 0;
};

// What a script-made entity holds of its make; empty for entities scripts did not make.
struct QKScriptCharge {
  std::shared_ptr<QKScriptMake> make;
  bool sampling = false;       // the entity is one of its make's measured ones, not yet set up
  std::uint64_t measured = 0;  // what its measurement found so far
};
