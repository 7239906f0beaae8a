#include "song/mod_writer.h"

void SaveModFile() {}
