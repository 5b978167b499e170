// The "AnimationComponent" class: the script's handle on the sprite animation component of an
// asset entity: its stored placement (positions, rotations and scales unscaled), its animation,
// boxes, visibility, display modes and drawing depth.
#pragma once

// Installs the class's record; before the host starts.
void installAnimationComponentClass();
