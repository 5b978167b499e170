// The "Input" class: static reads of the pointer state the input handler keeps (touch, mouse
// buttons, cursor), with the origin at the top left of the window.
#pragma once

// Installs the class's record; before the host starts.
void installInputClass();
