// The voice editor: the voice list, its status line and its keys.
#pragma once
#include <cstdint>

#include <span>

#include "platform/pc_keys.h"
#include "ui/key_commands.h"

struct VoiceSlot;

struct VoiceEditorState {
    // The slot every voice operation works on, 1..maxVoice.
    uint8_t CurrentVoice = 1;
};

extern VoiceEditorState VoiceEditor;

// The slot of CurrentVoice.
VoiceSlot& CurrentSlot();

void ResetVoiceEditor();

void VoiceEditorKey(PcKey key);
// The key map, which is also what the key reference shows.
std::span<const KeyCommand> VoiceEditorKeys();
void ShowVoiceStatusLine(bool highlight);
void RefreshVoiceEditor();

void DrawVoiceEntry(int voiceNo);
void DrawVoiceList();
// Proposes the volume change that brings the loudest sample to full scale.
void MaximiseVolume();

// Keys that the sound card and the voice library answer.
void RecordKey();               // Space
void PlayAtPitch(uint8_t key);  // '1'..'8'
// The pieces of PlayAtPitch. Without a card the short low tone answers and
// CardOrRefusal is false; ChoosePitch sets CurrentRate for a key 1..8 and
// shows it in the card's panel; PlayCurrentVoice plays from byte from on.
bool CardOrRefusal();
void ChoosePitch(uint8_t key);
void PlayCurrentVoice(uint16_t from);
void SaveVoiceFilesKey();               // S
void LoadVoiceFilesKey(bool newIndex);  // L, and Ctrl+L with the index made anew
void ImportSoundFileKey();              // I
void ExportSoundFileKey();              // X
