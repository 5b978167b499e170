// Texture helpers shared by the screens, the 2D world and the 3D scene: the default white
// texture, a sprite of one colour, and whether the GPU may filter shadows. Main thread only.
#pragma once

#include <string>
#include <utility>

#include "engine/math/Color.h"
#include "engine/math/Size.h"

namespace engine {
class Sprite;
class Texture2D;
}  // namespace engine

// The shared 2 × 2 white texture, kept by the director's texture cache under its own key; made
// on first use.
engine::Texture2D* dummyTexture();

// A new autoreleased sprite of `size` showing one colour (its one-pixel texture stretched).
engine::Sprite* createColorSprite(const engine::Size& size, const engine::Color4B& color);

// False only for the GPU whose shadow filtering misbehaves: an Intel vendor with an NVS 3100M
// renderer, in any case. Read once from GL and cached.
bool gpuAllowsShadowFiltering();

// Where the GPU check reads the vendor and renderer strings (GL by default). Replacing the
// source forgets the cached answer. Tests only.
using QKGpuStringsSource = std::pair<std::string, std::string> (*)();
void setGpuStringsSourceForTesting(QKGpuStringsSource source);
