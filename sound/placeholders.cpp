/* Placeholders of the sound subsystem until the sound core exists. */
#include "sound/sound.h"

void sound_close(void) {}
