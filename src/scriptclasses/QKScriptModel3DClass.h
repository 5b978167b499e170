// The "Model3D" class: the script's handle on a 3D model component of an asset entity: its
// model node's transform (positions and scales in script units: a unit model's node has scale
// 50), texture, colour, mesh, boxes, visibility, shadows and drawing depth.
#pragma once

// Installs the class's record; before the host starts.
void installModel3DClass();
