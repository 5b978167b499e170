// The "Scene" class: the script's handle on a running 3D scene screen (finding and creating
// entities, speed, pause and restart, gravity, shadows, background colour, ray tests) and on the
// score and coin counters of the current world and of the global record.
#pragma once

// Installs the class's record; before the host starts.
void installSceneClass();
