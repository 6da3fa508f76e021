#pragma once
// Virtual audio input devices for tests, served by ALSA through the wav_capture plugin
// (alsa_wav_pcm.c): each device plays a WAV file as its recording, with the file's
// channel count and sample rate, frame for frame. PortAudio lists the devices under
// their names once ALSA_CONFIG_PATH points at the configuration written here (set it
// before PortAudio is initialised, or before the device list is read again).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace virtual_audio {

// A 32-bit float WAV file of `channels` interleaved channels at `sample_rate` Hz.
// Throws std::runtime_error when the file cannot be written.
void write_wav(const std::filesystem::path& path, std::span<const float> interleaved, int channels,
               int sample_rate);

// Interleaves per-channel signals (all of the same length) into rows of channels.
std::vector<float> interleave(const std::vector<std::vector<float>>& channels);

struct Device {
    Device(std::string device_name, std::filesystem::path recording)
        : name(std::move(device_name)), wav(std::move(recording))
    {
    }

    std::string name;            // the name PortAudio shows, e.g. "Traktor Z2 test"
    std::filesystem::path wav;   // absolute path of its recording
    bool pace = false;           // deliver frames in real time (a live input) instead of at once
    int speed = 1;               // with pace: this many times faster than real time
    bool loop = false;           // start the file over at its end (otherwise silence follows)
    std::optional<long long> fail_after;   // the device vanishes after this many frames were read
    bool accept_restart = false;           // a vanished device may be prepared again (and still fails)
    std::optional<long long> stall_after;  // the device delivers this many frames, then nothing
    std::optional<std::filesystem::path> gate;  // the file of a Gate that holds this device's streams
};

// Lets a test decide when a recording can go on: a stream of a device with this gate
// that is opened while the gate is closed delivers only the frames the test allows
// (counted from the stream's open) until the gate opens again. Streams opened while it
// is open, such as a level meter already running, are never held. Starts open.
class Gate {
public:
    explicit Gate(std::filesystem::path file);
    const std::filesystem::path& file() const { return file_; }
    void close() { allow(0); }
    // Held streams may deliver `frames` frames in all.
    void allow(long long frames);
    // Releases every held stream for good.
    void open();

private:
    void write(long long value) const;
    std::filesystem::path file_;
};

// The absolute path of the built plugin library.
std::filesystem::path plugin_library();

// The text of an ALSA configuration that defines `devices` and nothing else, plus the
// "default" PCM that PortAudio needs, which is the first device again.
std::string alsa_config(const std::vector<Device>& devices,
                        const std::filesystem::path& plugin = plugin_library());

// Writes alsa_config(devices) to `path`; returns `path`.
std::filesystem::path write_config(const std::filesystem::path& path, const std::vector<Device>& devices);

// Points ALSA at `config` (setenv ALSA_CONFIG_PATH). ALSA reads it when PortAudio is
// next initialised.
void install(const std::filesystem::path& config);

// The devices most tests use, written into `folder`, in this order: "Mono test mic"
// (1 channel at 44100 Hz, a quiet looping tone) and "Traktor Z2 test" (4 channels at
// 11025 Hz, `music` on channels 3-4, silence on 1-2). `music` is mono at 11025 Hz.
std::vector<Device> standard_devices(const std::filesystem::path& folder, const std::vector<float>& music,
                                     bool pace = false, bool loop = false);

}  // namespace virtual_audio
