// Undo and redo for the user: where the editors stand when a change begins
// and ends, and the keys that step through the song's history.
#pragma once

// Opens the history on the song as start-up left it.
void StartEditHistory();
// Alt+U and Alt+E in both editors: the song goes one change back or
// forward, the place of the change is brought into view, and the refusal
// tone answers when there is nothing to undo or redo.
void UndoKey();
void RedoKey();
