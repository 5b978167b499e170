// The "System" class: static operations over the application shell's services (platform name,
// screen sizes, frame rate, saving, sound mute flags, haptics, store purchases and reviews).
#pragma once

// Installs the class's record; before the host starts.
void installSystemClass();
