// Blocks of the track view: a rectangle of steps and channels marked in the
// shown track, and the clipboard of the run that copies, cuts and pastes
// it, across tracks.
#pragma once
#include <cstdint>

void ResetTrackBlocks();
// Whether the cell at step and channel of the shown track lies in the block.
bool InTrackBlock(int step, int channel);
// The attribute a cell of the track view is drawn in: in the block, the
// plain one turns into the block's and the cursor's highlight into the
// plain one, so the cursor stays a visible hole in any rendition.
uint8_t CellAttribute(int step, int channel, uint8_t attr);
// Esc: clears a marked block and says so; false when none was marked.
bool ClearTrackBlock();
// After any key of the sequence editor: while Alt+B marks, the block's end
// is the cursor, and the window shows its new extent.
void FollowTrackBlock();

// The keys' procedures. The operations work on the marked block, or on the
// cursor's cell when none is marked.
void ShiftUpKey();
void ShiftDownKey();
void ShiftLeftKey();
void ShiftRightKey();
void SetBlockAnchor();
void MarkWholeTrack();
void CopyBlock();
void CutBlock();
void PasteBlock();
void MixPasteBlock();
void BlockHalfToneUp();
void BlockHalfToneDown();
void BlockOctaveUp();
void BlockOctaveDown();
void ScaleBlockVolumes();
