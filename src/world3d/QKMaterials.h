// The one factory of the program states the 3D scene draws with, and the reader of the game's
// shader files. Programs are compiled once, from the files under "shaders/", and shared through
// the engine's program cache under the material's name; every call makes a new state of its own.
// Main thread only.
#pragma once

#include <string>

namespace engine {
class GLProgramState;
}  // namespace engine

// The kinds of material. 2 (the model file's own material) has no program; 3 is not assigned.
using QKMaterialKind = int;
inline constexpr QKMaterialKind kQKMaterialDefault = 0;
inline constexpr QKMaterialKind kQKMaterialUnlit = 1;
inline constexpr QKMaterialKind kQKMaterialMatCap = 2;
inline constexpr QKMaterialKind kQKMaterialSimplePostEffect = 4;
inline constexpr QKMaterialKind kQKMaterialGaussianBlurPostEffect = 5;

// A new autoreleased state of the kind's program, or null for a kind without a program, and when
// the program cannot be made (its sources missing or not compiling: logged once, and the
// failure is remembered by the program cache, so later calls are null at once). For the lit and unlit
// kinds with `withScene`, the scene-wide uniforms of the current 3D scene are set (ambient light,
// fog, shadow distance and intensity, and the providers of fog colour, light matrix, eye position
// and shadow map); without a 3D scene the fog is off and nothing is shadowed.
engine::GLProgramState* createProgramState(QKMaterialKind kind, bool withScene);

// The shader file's text, with its include lines ("#pragma include NAME" at the start of a line)
// replaced by the text of "shaders/NAME", which is read the same way. An include that cannot be
// read, or whose name is absolute or steps out with "..", stays as it is and is logged; an
// include of a file already being expanded stops there with a logged error. Empty for a missing
// file.
std::string loadShaderSource(const std::string& path);
