// Writing notes, voices and effects into the cells of the current track.
#pragma once
#include <cstdint>

// key: Space, '1'..'3' or 'A'..'H', already upper case.
void EnterNote(char key, int step, int channel);
void ChangeParameter();
void TransposeChannel();
void InsertStep();
void DeleteStep();

// One-key changes of the cursor cell.
void HalfToneUp();
void NextEffect();
void PreviousEffect();
void NextVoice();
void PreviousVoice();
