// The "ComponentLabel", "ComponentTrail" and "Label" classes: the text, opacity and place of an
// entity's label component, the colour of its trail component, and the text objects of an
// interface screen (handles that `find` of the "Ui" class hands out, dead once their object is
// destroyed).
#pragma once

// Installs the three classes' records; before the host starts.
void installLabelClasses();
