#pragma once
// The audio input layer: the devices of the system, a check of input settings, blocking
// input streams read block by block and blocking recordings, all in 32-bit float samples
// (full scale +-1.0, channels interleaved). The analyzer reaches it only through
// AudioBackend, so tests can hand in a fake or drive virtual devices.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct AudioDevice {
    int index;           // the layer's device number: stays the same for the same device
                         // across re-reads of the list while the program runs
    std::string name;
    int input_channels;  // maximum number of input channels (0 for output-only devices)

    bool operator==(const AudioDevice&) const = default;
};

// A failure of the audio layer; what() is the English message shown to the user.
class AudioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Set by another thread to end a read or a recording early (a background job's stop).
// Null: never set.
using AudioStop = std::shared_ptr<const std::atomic<bool>>;

// The message of a read or recording ended by its stop. Nothing shows it: whoever set
// the stop no longer waits for the outcome.
inline constexpr const char* AUDIO_STOPPED = "The audio input was stopped.";

// An open, running input stream. Closed on destruction.
class AudioInputStream {
public:
    virtual ~AudioInputStream() = default;
    // Blocks until `frames` frames (frames * channels samples) are in `interleaved`.
    // Throws AudioError when the stream fails, the device vanishes or stops delivering audio,
    // and (AUDIO_STOPPED) soon after the stream's stop is set.
    virtual void read(float* interleaved, std::size_t frames) = 0;
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    // Every device, in the layer's order, also those without inputs. Reads the system's
    // list afresh, so a device plugged in since the last call appears. Throws AudioError.
    virtual std::vector<AudioDevice> list_devices() = 0;

    // Succeeds when `device` accepts `channels` input channels at `sample_rate` Hz as
    // 32-bit floats; otherwise throws AudioError with the layer's message.
    virtual void check_input_settings(int device, int channels, double sample_rate) = 0;

    // Opens and starts an input stream whose reads end at `stop`. Throws AudioError.
    virtual std::unique_ptr<AudioInputStream> open_input(int device, int channels, double sample_rate,
                                                         std::size_t frames_per_block, AudioStop stop = {}) = 0;

    // Records `frames` frames; blocks until done or `stop` is set; returns frames * channels
    // samples. Throws AudioError.
    virtual std::vector<float> record(int device, int channels, double sample_rate, std::size_t frames,
                                      AudioStop stop = {}) = 0;
};

// The real layer, over PortAudio. All backends made here share one PortAudio session.
//
// PortAudio reads the system's device list only when it is initialised, and it cannot
// be shut down under an open stream. list_devices() therefore re-initialises PortAudio
// only while no stream of the session is open: it first waits up to `list_wait` for open
// streams to close (stop the level meter before asking for a fresh list), and when one
// is still open it answers with the list of the running session. Device numbers stay
// valid across re-initialisations: a number keeps naming the same device (by host API
// and name), and one whose device has gone away fails with an AudioError.
//
// A read that gets no new frame for `stall_timeout` fails: the device stopped delivering.
std::shared_ptr<AudioBackend> make_portaudio_backend(
    std::chrono::milliseconds list_wait = std::chrono::milliseconds(700),
    std::chrono::milliseconds stall_timeout = std::chrono::seconds(3));
