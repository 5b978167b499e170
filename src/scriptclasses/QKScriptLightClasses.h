// The "Sun", "Spot Light" and "Point Light" classes: the script's handles on the light entities
// of a 3D scene. Position and rotation act on the entity node (for the sun the node at the
// origin whose child light carries the model's rotation); colour, intensity, range and cut-off
// angle are the light node's own values, read by the shaders at the next frame.
#pragma once

// Installs the three classes' records; before the host starts.
void installLightClasses();
