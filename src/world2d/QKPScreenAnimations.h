// The 2D world's animation object as the interface objects use it (QKScreenAnimations).
#pragma once

// Installs it for the screens; installWorld2d calls it.
void installScreenAnimations();
