/*
 * Turns script text into a tree of nodes in two passes. The tokenizer drops blanks and comments
 * and yields words and braces, each with its line number; parseLines() then groups words by that
 * number into nodes and calls itself for each block. Line ends produce no token, so a correct line
 * count is what separates one property from the next. The first error stops the reading.
 */
#include "engine/3d/PUScriptParser.h"

#include <cctype>

namespace engine {
namespace {

// Scripts nest a few blocks deep (system, technique, emitter, a value's curve); a cap keeps a
// hostile script from exhausting the stack of the reading, of the readers that walk the blocks
// and of the blocks' destruction.
constexpr int kMostNesting = 64;

// For a quoted text that spans lines, the line is the one where it opens.
struct Token {
  enum Kind { WORD, OPEN, CLOSE } kind;
  std::string text;
  int line;
};

bool tokenize(const std::string& text, std::vector<Token>& tokens, std::string* error) {
  int line = 1;
  std::size_t i = 0;
  auto fail = [&](const char* reason) {
    if (error != nullptr) *error = std::string(reason) + " (line " + std::to_string(line) + ")";
    return false;
  };
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      std::size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) return fail("a comment is not closed");
      // Line breaks inside a comment must be counted, or the words after it would carry a wrong
      // line.
      for (std::size_t j = i; j < end; ++j) line += text[j] == '\n' ? 1 : 0;
      i = end + 2;
    } else if (c == '{' || c == '}') {
      tokens.push_back({c == '{' ? Token::OPEN : Token::CLOSE, std::string(1, c), line});
      ++i;
    } else if (c == '"') {
      std::size_t end = text.find('"', i + 1);
      if (end == std::string::npos) return fail("a quoted text is not closed");
      tokens.push_back({Token::WORD, text.substr(i + 1, end - i - 1), line});
      for (std::size_t j = i; j < end; ++j) line += text[j] == '\n' ? 1 : 0;
      i = end + 1;
    } else {
      std::size_t start = i;
      // A single slash stays part of the word, as in "fx/fire.png"; "a//b" ends the word at "a"
      // and starts a comment.
      while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) == 0 && text[i] != '{' &&
             text[i] != '}' && text[i] != '"' &&
             !(text[i] == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*'))) {
        ++i;
      }
      tokens.push_back({Token::WORD, text.substr(start, i - start), line});
    }
  }
  return true;
}

// Parses lines into `nodes` until the matching close brace (depth > 0) or the end.
bool parseLines(const std::vector<Token>& tokens, std::size_t& at, std::vector<PUScriptNode>& nodes, int depth,
                std::string* error) {
  auto fail = [&](const std::string& reason, int line) {
    if (error != nullptr) *error = reason + " (line " + std::to_string(line) + ")";
    return false;
  };
  while (at < tokens.size()) {
    const Token& token = tokens[at];
    if (token.kind == Token::CLOSE) {
      if (depth == 0) return fail("a closing brace has no block", token.line);
      ++at;
      return true;
    }
    if (token.kind == Token::OPEN) return fail("a block has no name", token.line);
    PUScriptNode node;
    node.name = token.text;
    node.line = token.line;
    ++at;
    // Values end with the line: "angle 30" followed by "rate 10" on the next line gives two nodes
    // with one value each.
    while (at < tokens.size() && tokens[at].kind == Token::WORD && tokens[at].line == node.line) {
      node.values.push_back(tokens[at++].text);
    }
    // The brace may stand on the name's line or on a later one, since its line is not compared.
    if (at < tokens.size() && tokens[at].kind == Token::OPEN) {
      // At depth 63 a block still opens as the 64th level; at depth 64 the next one is refused
      // before the recursion.
      if (depth + 1 > kMostNesting) {
        return fail("blocks nest deeper than " + std::to_string(kMostNesting), tokens[at].line);
      }
      node.isBlock = true;
      ++at;
      // Returns only after the block's closing brace (or fails at the end of the text).
      if (!parseLines(tokens, at, node.children, depth + 1, error)) return false;
    }
    nodes.push_back(std::move(node));
  }
  // The text ran out inside a block; the error names the line of the last token.
  if (depth > 0) return fail("a block is not closed", tokens.empty() ? 0 : tokens.back().line);
  return true;
}

}  // namespace

std::string PUScriptNode::value(std::size_t index, const std::string& fallback) const {
  return index < values.size() ? values[index] : fallback;
}

// Old nodes are cleared first. After a failure in the second pass, nodes may still hold the
// top-level lines completed before the error, so callers must go by the result.
bool PUScriptParser::parse(const std::string& text, std::vector<PUScriptNode>& nodes, std::string* error) {
  nodes.clear();
  std::vector<Token> tokens;
  if (!tokenize(text, tokens, error)) return false;
  std::size_t at = 0;
  return parseLines(tokens, at, nodes, 0, error);
}

}  // namespace engine
