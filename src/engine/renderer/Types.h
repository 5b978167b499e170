// Vertex layouts shared by the renderer and the nodes that fill them.
#pragma once

#include "engine/math/Color.h"
#include "engine/math/Vec3.h"

namespace engine {

struct Tex2F {
  float u = 0.0f;
  float v = 0.0f;
};

// One vertex of a textured, tinted quad: 24 bytes, the layout of the batched vertex buffer.
struct V3F_C4B_T2F {
  Vec3 vertices;
  Color4B colors;
  Tex2F texCoords;
};

// The four corners of a quad. Texture v grows downwards (v = 0 is the image's top row).
struct V3F_C4B_T2F_Quad {
  V3F_C4B_T2F tl;
  V3F_C4B_T2F bl;
  V3F_C4B_T2F tr;
  V3F_C4B_T2F br;
};

}  // namespace engine
