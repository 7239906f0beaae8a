#include "sound/sound_blaster.h"

uint16_t SbPort = 0;

void ResetSoundBlaster() { SbPort = 0; }
