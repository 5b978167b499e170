// The render commands of a node that may be drawn more than once in one render pass (a mirror
// or a render texture visits the scene again): each draw of the pass gets its own command, since
// the queue keeps a pointer to it until the pass is rendered and a command re-initialised by a
// later draw would show the earlier one with the later transform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/renderer/Renderer.h"

namespace engine {

template <typename Command>
class PassCommands {
 public:
  // A command for this draw; the first draw of every pass reuses the first command.
  Command& next(const Renderer& renderer) {
    if (pass_ != renderer.getRenderCount()) {
      pass_ = renderer.getRenderCount();
      used_ = 0;
    }
    const std::size_t index = used_++;
    if (index == 0) return first_;
    if (index > extra_.size()) extra_.push_back(std::make_unique<Command>());
    return *extra_[index - 1];
  }

 private:
  Command first_;
  std::vector<std::unique_ptr<Command>> extra_;
  std::size_t used_ = 0;
  std::uint64_t pass_ = ~std::uint64_t{0};
};

}  // namespace engine
