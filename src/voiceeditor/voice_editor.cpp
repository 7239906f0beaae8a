/*
 * Maps the keys of the voice editor to commands on the current voice. VoiceEditorKey looks a key
 * up in kVoiceKeys and answers an unknown one with a tone. The moving commands change only
 * VoiceEditor.CurrentVoice; the sample effects and parameter dialogs then reach their voice
 * through CurrentSlot.
 */
#include "voiceeditor/voice_editor.h"

#include <algorithm>
#include <cstdlib>

#include "song/song.h"
#include "ui/key_commands.h"
#include "ui/messages.h"
#include "ui/screen_primitives.h"
#include "voiceeditor/sample_effects.h"
#include "voiceeditor/voice_parameters.h"
#include "voiceeditor/waveform_window.h"

VoiceEditorState VoiceEditor;

namespace {

// A peak of 20 or less is taken for noise: maximising it would only amplify the hiss.
constexpr int kQuietPeak = 20;

// A step that is not allowed is dropped, not shortened, so CurrentVoice stays within 1..maxVoice.
void MoveBy(int delta, bool allowed) {
    if (allowed) VoiceEditor.CurrentVoice = static_cast<uint8_t>(VoiceEditor.CurrentVoice + delta);
}

void FirstVoice() { VoiceEditor.CurrentVoice = 1; }
// With no voice in use the count is 0, but slots start at 1.
void LastUsedVoice() { VoiceEditor.CurrentVoice = std::max<uint8_t>(1, Song.usedVoices); }
// The list shows three voices a row, so a step of 3 keeps the column; from voices 1..3 there is no
// row above.
void VoiceUp() { MoveBy(-3, VoiceEditor.CurrentVoice > 3); }
void VoiceLeft() { MoveBy(-1, VoiceEditor.CurrentVoice > 1); }
void VoiceRight() { MoveBy(1, VoiceEditor.CurrentVoice < Song.maxVoice); }
// The same as CurrentVoice + 3 <= maxVoice: with 15 voices, 12 moves to 15 and 13 stays.
void VoiceDown() { MoveBy(3, VoiceEditor.CurrentVoice < Song.maxVoice - 2); }
void LoadVoiceFiles() { LoadVoiceFilesKey(false); }
void LoadVoiceFilesNewIndex() { LoadVoiceFilesKey(true); }
void NormalVolume() { ChangeVolume(100); }
// Enter has no meaning here, but is no mistake either: it stays silent.
void Nothing() {}

// The '8' closing the entry of '1' makes it cover the keys '1'..'8'. PlayAtPitch stands there
// without Do because it needs the key itself to choose the pitch.
const KeyCommand kVoiceKeys[] = {
    {Ext(scan::Home), Do<FirstVoice>, kMoving, "First voice"},
    {Ext(scan::Up), Do<VoiceUp>, kMoving, "Voice above"},
    {Ext(scan::Left), Do<VoiceLeft>, kMoving, "Previous voice"},
    {Ext(scan::Right), Do<VoiceRight>, kMoving, "Next voice"},
    {Ext(scan::End), Do<LastUsedVoice>, kMoving, "Last voice holding samples"},
    {Ext(scan::Down), Do<VoiceDown>, kMoving, "Voice below"},
    {Ext(scan::Ins), Do<InsertVoice>, kEditing, "Insert a new voice of silence"},
    {Ext(scan::Del), Do<DeleteVoice>, kEditing, "Delete the voice"},
    {Plain('1'), PlayAtPitch, kOperations, "Play the voice at one of eight pitches", '8'},
    {Plain(key::CtrlL), Do<LoadVoiceFilesNewIndex>, kOperations, "Load voice files as L, the index built anew"},
    {Plain(key::Enter), Do<Nothing>},
    {Plain(key::Space), Do<RecordKey>, kOperations, "Record into the voice (sound card)"},
    {Plain('D'), Do<MaximiseVolume>, kEditing, "Maximise the volume"},
    {Plain('E'), Do<CreateEcho>, kEditing, "Add an echo"},
    {Plain('I'), Do<ImportSoundFileKey>, kOperations, "Import a sound file as the voice"},
    {Plain('L'), Do<LoadVoiceFiles>, kOperations, "Load voice files: all, or one from the browser"},
    {Plain('M'), Do<ModulateVoice>, kEditing, "Modulate the voice"},
    {Plain('N'), Do<EliminateNoise>, kEditing, "Eliminate noise"},
    {Plain('P'), Do<EditVoiceParameters>, kEditing, "Name, volume and loop of the voice"},
    {Plain('S'), Do<SaveVoiceFilesKey>, kOperations, "Save voice files: all voices, or the current one"},
    {Plain('V'), Do<NormalVolume>, kEditing, "Change the volume"},
    {Plain('W'), Do<ShowWaveformWindow>, kEditing, "The waveform: zoom, play, set the loop"},
    {Plain('X'), Do<ExportSoundFileKey>, kOperations, "Export the voice as a WAV file"},
};

}  // namespace

VoiceSlot& CurrentSlot() { return Song.voices[VoiceEditor.CurrentVoice]; }

void ResetVoiceEditor() { VoiceEditor = VoiceEditorState{}; }

void VoiceEditorKey(PcKey key) {
    if (!RunKeyCommand(kVoiceKeys, WithoutShift(key))) UnknownKeyTone();
}

// The span points into a static table and stays valid as long as the program runs.
std::span<const KeyCommand> VoiceEditorKeys() { return kVoiceKeys; }

void MaximiseVolume() {
    const VoiceSlot& slot = CurrentSlot();
    // The peak is the largest distance from 128 in either direction. An empty voice keeps 0 and is
    // refused below like a quiet one.
    int peak = 0;
    for (uint16_t i = 0; i < slot.length; ++i) peak = std::max(peak, std::abs(slot.data[i] - 128));
    if (peak <= kQuietPeak) {
        ErrorFlag = true;
        ShowError("Can't set volume");
        return;
    }
    // A peak of 64 proposes 200 %. The lowest peak let through, 21, proposes about 610 %, still
    // under the 700 % the dialog accepts. A peak above 128 would scale to 256, which ScaleVolume
    // limits to 255.
    ChangeVolume(128.0 / peak * 100.0);
}
