// Shader programs by name: the built-in ones and those the game adds.
#pragma once

#include <string>
#include <unordered_map>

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
  // Compiles the programs that were made before the GL context existed.
  void compilePendingPrograms();

 private:
  GLProgramCache();
  void loadDefaultGLPrograms();

  std::unordered_map<std::string, RefPtr<GLProgram>> programs_;
};

}  // namespace engine
