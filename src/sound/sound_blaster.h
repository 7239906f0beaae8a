// The Sound Blaster card: where it sits.
#pragma once
#include <cstdint>

// I/O port of the card, 0 when there is none.
extern uint16_t SbPort;

void ResetSoundBlaster();
