// The one audio output of the program: 48000 Hz, mono, 16-bit, through
// SDL's audio subsystem. The device is opened on first use; without one
// (or with SDL_AUDIODRIVER=dummy) everything stays silent and nothing fails.
//
// Each block of output is rendered by RenderAudio: every source in the mix
// list adds its samples into a 32-bit mix, which is then clipped to 16 bits.
// The PC speaker is always in the list; the sound card's converter and the
// song player join it while they play. A source is fed by the program from
// its own thread and drained by the device callback, so the callback never
// waits on the program.
#pragma once
#include <cstdint>

// One entry of the mix list. Mix runs on the device's thread, once a block:
// it adds `frames` frames into the mix, the first of them being output frame
// firstFrame (frames count up from the device's opening). It returns true
// when it sounded in the block, false when it was silent.
class AudioSource {
public:
    virtual bool Mix(int32_t* into, uint32_t frames, int64_t firstFrame) = 0;

protected:
    ~AudioSource() = default;
};

// Joins the mix list (a source already in it stays there once). A source
// that starts to sound calls AudioOutputAvailable, which opens the device
// if it is closed. A source that does not hold the device may stay in the
// list while silent: the device still closes a second after the last sound.
void AddAudioSource(AudioSource* source, bool holdsDevice = true);
// Leaves the mix list; once this returns, the device no longer touches it.
void RemoveAudioSource(AudioSource* source);

constexpr uint32_t kAudioRateHz = 48000;
constexpr uint32_t kAudioBlockFrames = 1024;
// The speaker's square wave swings this far either side of silence.
constexpr int16_t kSpeakerAmplitude = 8000;

// Square wave on the PC speaker from this moment on; 0 silences it. The
// change is heard at the output frame that belongs to the moment of the
// call, so tones keep the lengths the program timed.
void AudioSetSpeaker(uint16_t hz);
// Opens the output if not yet tried; true when there is one.
bool AudioOutputAvailable();
// True when the output was tried and could not be opened (not when it was
// closed for idling: the next sound opens it again).
bool AudioOutputMissing();
// The device closes after a second in which no source sounded (SDL's
// thread would go on waking the machine), and AudioOutputAvailable opens it
// again. Until it may close, the milliseconds left at nowNs of the
// monotonic clock (-1: it is closed, or a source besides the speaker is in
// the mix).
int AudioIdleCloseInMs(int64_t nowNs);
bool AudioCloseIfIdle(int64_t nowNs);  // true when it closed the device

// The default input device, kAudioRateHz, mono, unsigned 8-bit (80h
// silence), whose last second is kept. Start opens it (false without one).
bool AudioCaptureStart();
void AudioCaptureStop();
bool AudioCaptureRunning();
// Frames captured since the capture started.
uint64_t AudioCapturedFrames();
// Waits up to timeoutMs for captured frame index; false when it did not
// come in time or is no longer kept.
bool AudioCapturedFrame(uint64_t index, int timeoutMs, uint8_t& value);
// What the output device has played since the program started: blocks
// rendered; blocks rendered more slowly than they play; blocks the device
// asked for more than two blocks' time after the previous one (it was not
// run in time, so a real device ran dry); blocks a playing source left
// short of samples (its producer fell behind).
struct AudioOutputCounts {
    uint64_t blocks = 0, slow = 0, late = 0, shortOfSamples = 0;
};
AudioOutputCounts AudioCounts();
// A source that should have had samples for the block and had not.
void NoteAudioShortfall();

// Closes output and input; the next use opens them again. Not for signal handlers
// (it waits for the device thread).
void AudioShutdown();

// The test device: on, the output counts as open but no device plays it,
// so a test renders every block itself (RenderAudio); off, the next use
// opens the real device again.
void UseTestAudioDevice(bool on);

// The mixing, apart from the device: the device callback runs it, and
// tests drive it directly with the times they choose.

// A speaker change at timeNs of the monotonic clock (steady_clock).
void QueueSpeakerChange(int64_t timeNs, uint16_t hz);
// Renders the next `frames` frames for a device callback running at nowNs.
// Output frames follow the monotonic clock at a fixed lead of 1.5 blocks
// (so that every change falls into a block not yet rendered); the lead is
// held against the device's own clock by small steps, and set afresh when
// the device stalls or changes made now would already be too late.
void RenderAudio(int16_t* out, uint32_t frames, int64_t nowNs);
// Silence, an empty queue, and no time mapping yet.
void ResetAudioMix();
