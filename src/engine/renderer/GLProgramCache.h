// Shader programs by name: the built-in ones and those the game adds.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/base/RefPtr.h"

namespace engine {

class GLProgram;

class GLProgramCache {
 public:
  // Made on first use with the built-in programs (compiled once a GL context exists).
  static GLProgramCache* getInstance();
  static void destroyInstance();

  // Null when no program has that name.
  GLProgram* getGLProgram(const std::string& name) const;
  // Retains the program; a program already under the name is replaced.
  void addGLProgram(GLProgram* program, const std::string& name);
  // A program that could not be made under that name (its sources missing or not compiling):
  // remembered for as long as the cache lives, so that it is not tried again at every request.
  void addFailedProgram(const std::string& name) { failed_.insert(name); }
  bool hasFailed(const std::string& name) const { return failed_.count(name) != 0; }
  // Compiles the programs that were made before the GL context existed.
  void compilePendingPrograms();

 private:
  GLProgramCache();
  void loadDefaultGLPrograms();

  std::unordered_map<std::string, RefPtr<GLProgram>> programs_;
  std::unordered_set<std::string> failed_;
};

}  // namespace engine
