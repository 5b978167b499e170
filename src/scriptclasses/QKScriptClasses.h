// Every native class scripts reach the game through, installed in the order the host's class
// table takes them.
#pragma once

void installScriptClasses();
