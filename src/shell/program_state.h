// Puts every subsystem's state back to its value at program start.
#pragma once

void ResetProgramState();
