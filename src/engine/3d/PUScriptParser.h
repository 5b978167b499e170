// The nested block format of particle scripts (.pu) and their material scripts (.material).
#pragma once

#include <string>
#include <vector>

namespace engine {

// A line of a script: its first word (the name), the other words on the line, and, when a
// block in braces follows, the lines inside it.
//
//   system Example              name "system", values {"Example"}, a block
//   {
//     emission_rate 10          name "emission_rate", values {"10"}
//   }
struct PUScriptNode {
  std::string name;
  std::vector<std::string> values;
  std::vector<PUScriptNode> children;
  bool isBlock = false;
  int line = 0;

  // The value at `index`, or `fallback` when there is none. A copy: the fallback is often a
  // temporary, which a reference to it would outlive.
  std::string value(std::size_t index, const std::string& fallback) const;
};

class PUScriptParser {
 public:
  // Words are separated by blanks; "//" starts a comment to the end of the line and "/*"
  // one to "*/"; a quoted text is one word. False, with the reason and line in `error`,
  // when braces do not pair up, a quote or comment is not closed, or blocks nest more than
  // 64 deep.
  static bool parse(const std::string& text, std::vector<PUScriptNode>& nodes, std::string* error);
};

}  // namespace engine
