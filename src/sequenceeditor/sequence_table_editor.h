// The dialog in which the user types the song's play order.
#pragma once

void ModifySequence();
