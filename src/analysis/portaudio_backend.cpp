// The audio input layer over PortAudio.
//
// PortAudio is one process-wide session: Pa_Initialize and Pa_Terminate are not
// thread-safe and the device list is read only at initialisation. Every call that
// touches the session (initialising, listing, checking, opening, closing) holds one
// mutex; reading a running stream does not, so the meter and a recording never wait for
// each other's reads. The session counts its open streams and is re-initialised (to
// re-read the device list) only while none is open. It is never shut down: a meter or
// recording job that did not end within the close's bound may still hold a stream while
// the process exits.

#include "analysis/audio_input.h"

#include <portaudio.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace {

std::string rate_text(double rate)
{
    char buffer[64];
    const auto [end, error] = std::floor(rate) == rate && std::fabs(rate) < 1e15
                                  ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(rate))
                                  : std::to_chars(buffer, buffer + sizeof buffer, rate);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

std::string channels_text(int channels)
{
    return std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

// "3 seconds", "0.5 seconds", "1 second".
std::string seconds_text(std::chrono::milliseconds duration)
{
    const double seconds = static_cast<double>(duration.count()) / 1000.0;
    return rate_text(seconds) + (seconds == 1.0 ? " second" : " seconds");
}

// PortAudio's text for `error`. The host system's own text (Pa_GetLastHostErrorInfo) is
// left out: PortAudio sets it only on the thread that initialised it, so on the meter and
// analysis threads it would be a text left from some earlier failure.
std::string error_text(PaError error)
{
    return Pa_GetErrorText(error);
}

// What a failed read of a running stream means to the user. PortAudio names these
// failures after what its host layer saw (an overflow it could not recover from, a
// host error, a device it can no longer reach); for the user they all mean that the
// device stopped delivering audio, typically because it was unplugged.
std::string read_failure(const std::string& device, PaError error)
{
    switch (error) {
    case paInputOverflowed:
    case paUnanticipatedHostError:
    case paDeviceUnavailable:
    case paStreamIsStopped:
    case paTimedOut:
        return device + " stopped delivering audio or was disconnected.";
    default:
        return "Reading from " + device + " failed: " + error_text(error);
    }
}

class Session {
public:
    static Session& instance()
    {
        static Session* session = new Session;  // never destroyed, see above
        return *session;
    }

    std::vector<AudioDevice> list_devices(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex_);
        if (streams_closed_.wait_for(lock, wait, [this] { return open_streams_ == 0; }))
            reinitialise_locked();
        else
            ensure_initialised_locked();
        std::vector<AudioDevice> devices;
        for (std::size_t i = 0; i < current_ids_.size(); ++i) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(static_cast<PaDeviceIndex>(i));
            if (!info)
                throw AudioError("The audio device list could not be read.");
            devices.push_back({current_ids_[i], info->name ? info->name : "", info->maxInputChannels});
        }
        return devices;
    }

    void check_input_settings(int device, int channels, double sample_rate)
    {
        std::lock_guard lock(mutex_);
        ensure_initialised_locked();
        const auto [params, name] = input_parameters_locked(device, channels);
        const PaError result = Pa_IsFormatSupported(&params, nullptr, sample_rate);
        if (result != paFormatIsSupported)
            throw AudioError(name + " does not accept " + rate_text(sample_rate) + " Hz with " +
                             channels_text(channels) + ": " + error_text(result));
    }

    // Opens and starts a stream; counts it as open.
    std::pair<PaStream*, std::string> open(int device, int channels, double sample_rate, std::size_t frames_per_block)
    {
        std::lock_guard lock(mutex_);
        ensure_initialised_locked();
        const auto [params, name] = input_parameters_locked(device, channels);
        const std::string context =
            "Cannot open " + name + " at " + rate_text(sample_rate) + " Hz with " + channels_text(channels) + ": ";
        PaStream* stream = nullptr;
        PaError error = Pa_OpenStream(&stream, &params, nullptr, sample_rate, static_cast<unsigned long>(frames_per_block),
                                      paClipOff | paDitherOff, nullptr, nullptr);
        if (error != paNoError)
            throw AudioError(context + error_text(error));
        error = Pa_StartStream(stream);
        if (error != paNoError) {
            const std::string message = context + error_text(error);
            Pa_CloseStream(stream);
            throw AudioError(message);
        }
        ++open_streams_;
        return {stream, name};
    }

    void close(PaStream* stream)
    {
        std::lock_guard lock(mutex_);
        Pa_AbortStream(stream);
        Pa_CloseStream(stream);
        --open_streams_;
        streams_closed_.notify_all();
    }

private:
    Session() = default;

    void ensure_initialised_locked()
    {
        if (initialised_)
            return;
        const PaError error = Pa_Initialize();
        if (error != paNoError)
            throw AudioError("The audio input layer could not start: " + error_text(error));
        initialised_ = true;
        try {
            map_devices_locked();
        } catch (...) {
            Pa_Terminate();
            initialised_ = false;
            throw;
        }
    }

    void reinitialise_locked()
    {
        if (initialised_) {
            Pa_Terminate();
            initialised_ = false;
        }
        ensure_initialised_locked();
    }

    // Gives each device of the new session its number: the one it had before when the
    // same device (host API, name, and rank among devices of that name) was seen.
    void map_devices_locked()
    {
        const PaDeviceIndex count = Pa_GetDeviceCount();
        if (count < 0)
            throw AudioError("The audio device list could not be read: " + std::string(Pa_GetErrorText(count)));
        current_ids_.clear();
        std::vector<Known> seen;
        for (PaDeviceIndex i = 0; i < count; ++i) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
            const PaHostApiInfo* host = info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
            Known key{host && host->name ? host->name : "", info && info->name ? info->name : "", 0};
            key.rank = static_cast<int>(std::count_if(seen.begin(), seen.end(), [&](const Known& k) {
                return k.host == key.host && k.name == key.name;
            }));
            seen.push_back(key);
            auto found = std::find(known_.begin(), known_.end(), key);
            if (found == known_.end())
                found = known_.insert(known_.end(), key);
            current_ids_.push_back(static_cast<int>(found - known_.begin()));
        }
    }

    std::pair<PaStreamParameters, std::string> input_parameters_locked(int device, int channels)
    {
        const auto at = std::find(current_ids_.begin(), current_ids_.end(), device);
        if (at == current_ids_.end())
            throw AudioError("The selected audio input device is no longer available.");
        const auto index = static_cast<PaDeviceIndex>(at - current_ids_.begin());
        const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
        if (!info)
            throw AudioError("The selected audio input device is no longer available.");
        PaStreamParameters params{};
        params.device = index;
        params.channelCount = channels;
        params.sampleFormat = paFloat32;
        params.suggestedLatency = info->defaultHighInputLatency;
        params.hostApiSpecificStreamInfo = nullptr;
        return {params, info->name ? info->name : "the audio input device"};
    }

    struct Known {
        std::string host;
        std::string name;
        int rank;
        bool operator==(const Known&) const = default;
    };

    std::mutex mutex_;
    std::condition_variable streams_closed_;
    bool initialised_ = false;
    int open_streams_ = 0;
    std::vector<Known> known_;       // device number -> device
    std::vector<int> current_ids_;   // PortAudio index in this session -> device number
};

class PortAudioStream : public AudioInputStream {
public:
    PortAudioStream(PaStream* stream, std::string name, int channels, double sample_rate,
                    std::chrono::milliseconds stall_timeout, AudioStop stop)
        : stream_(stream), name_(std::move(name)), channels_(channels), sample_rate_(sample_rate),
          stall_timeout_(stall_timeout), stop_(std::move(stop))
    {
    }
    ~PortAudioStream() override { Session::instance().close(stream_); }
    PortAudioStream(const PortAudioStream&) = delete;
    PortAudioStream& operator=(const PortAudioStream&) = delete;

    // Reads only what the stream already holds and sleeps in between, so that a device
    // that stops delivering (or that PortAudio keeps trying to restart) ends the read
    // with an error instead of blocking it for ever.
    void read(float* interleaved, std::size_t frames) override
    {
        using clock = std::chrono::steady_clock;
        auto last_progress = clock::now();
        while (frames > 0) {
            if (stop_ && stop_->load(std::memory_order_acquire))
                throw AudioError(AUDIO_STOPPED);
            const signed long available = Pa_GetStreamReadAvailable(stream_);
            if (available < 0)
                throw AudioError(read_failure(name_, static_cast<PaError>(available)));
            if (available == 0) {
                if (clock::now() - last_progress > stall_timeout_)
                    throw AudioError(name_ + " delivered no audio for " + seconds_text(stall_timeout_) + ".");
                // About the time the missing frames take to arrive, within 1...20 ms.
                const double wanted_ms = 1000.0 * static_cast<double>(frames) / sample_rate_;
                std::this_thread::sleep_for(std::chrono::microseconds(
                    static_cast<long long>(std::clamp(wanted_ms, 1.0, 20.0) * 1000.0)));
                continue;
            }
            const auto count = std::min<std::size_t>(frames, static_cast<std::size_t>(available));
            const PaError error = Pa_ReadStream(stream_, interleaved, static_cast<unsigned long>(count));
            // An overflow lost earlier frames but delivered these: go on.
            if (error != paNoError && error != paInputOverflowed)
                throw AudioError(read_failure(name_, error));
            interleaved += count * static_cast<std::size_t>(channels_);
            frames -= count;
            last_progress = clock::now();
        }
    }

private:
    PaStream* stream_;
    std::string name_;
    int channels_;
    double sample_rate_;
    std::chrono::milliseconds stall_timeout_;
    AudioStop stop_;
};

class PortAudioBackend : public AudioBackend {
public:
    PortAudioBackend(std::chrono::milliseconds list_wait, std::chrono::milliseconds stall_timeout)
        : list_wait_(list_wait), stall_timeout_(stall_timeout)
    {
    }

    std::vector<AudioDevice> list_devices() override { return Session::instance().list_devices(list_wait_); }

    void check_input_settings(int device, int channels, double sample_rate) override
    {
        Session::instance().check_input_settings(device, channels, sample_rate);
    }

    std::unique_ptr<AudioInputStream> open_input(int device, int channels, double sample_rate,
                                                 std::size_t frames_per_block, AudioStop stop = {}) override
    {
        auto [stream, name] = Session::instance().open(device, channels, sample_rate, frames_per_block);
        try {
            return std::make_unique<PortAudioStream>(stream, std::move(name), channels, sample_rate, stall_timeout_,
                                                     std::move(stop));
        } catch (...) {
            Session::instance().close(stream);
            throw;
        }
    }

    std::vector<float> record(int device, int channels, double sample_rate, std::size_t frames,
                              AudioStop stop = {}) override
    {
        if (channels <= 0)
            throw AudioError("Cannot record without input channels.");
        std::vector<float> samples(frames * static_cast<std::size_t>(channels));
        const auto stream = open_input(device, channels, sample_rate, 4096, std::move(stop));
        stream->read(samples.data(), frames);
        return samples;
    }

private:
    std::chrono::milliseconds list_wait_;
    std::chrono::milliseconds stall_timeout_;
};

}  // namespace

std::shared_ptr<AudioBackend> make_portaudio_backend(std::chrono::milliseconds list_wait,
                                                     std::chrono::milliseconds stall_timeout)
{
    return std::make_shared<PortAudioBackend>(list_wait, stall_timeout);
}
