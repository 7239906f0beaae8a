// Writing the song back as a MOD file.
#pragma once

void SaveModFile();
