#pragma once
// Shared by the audio tests: virtual ALSA capture devices behind the real PortAudio
// layer, and a pass-through backend that counts what the code under test asks of it.

#include "analysis/audio_input.h"
#include "support/temp_dir.h"
#include "support/virtual_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Passes every call on to the real backend and keeps count: streams opened, streams open
// now, and the arguments of every settings check and recording.
class CountingBackend : public AudioBackend {
public:
    struct Call {
        int device;
        int channels;
        double rate;
        std::size_t frames;  // recordings only
    };

    explicit CountingBackend(std::shared_ptr<AudioBackend> real) : real_(std::move(real)) {}

    std::vector<AudioDevice> list_devices() override { return real_->list_devices(); }

    void check_input_settings(int device, int channels, double rate) override
    {
        {
            std::lock_guard lock(mutex_);
            checks_.push_back({device, channels, rate, 0});
        }
        real_->check_input_settings(device, channels, rate);
    }

    std::unique_ptr<AudioInputStream> open_input(int device, int channels, double rate, std::size_t block,
                                                 AudioStop stop = {}) override
    {
        if (before_open)
            before_open();
        auto stream = real_->open_input(device, channels, rate, block, std::move(stop));
        ++opened;
        ++open_now;
        return std::make_unique<Counted>(std::move(stream), open_now);
    }

    std::vector<float> record(int device, int channels, double rate, std::size_t frames, AudioStop stop = {}) override
    {
        if (before_open)
            before_open();
        {
            std::lock_guard lock(mutex_);
            records_.push_back({device, channels, rate, frames});
        }
        return real_->record(device, channels, rate, frames, std::move(stop));
    }

    std::vector<Call> checks() const
    {
        std::lock_guard lock(mutex_);
        return checks_;
    }
    std::vector<Call> records() const
    {
        std::lock_guard lock(mutex_);
        return records_;
    }

    std::atomic<int> opened{0};
    std::atomic<int> open_now{0};
    // Called on the caller's thread before each stream is opened or recording started;
    // set it before the code under test starts.
    std::function<void()> before_open;

private:
    class Counted : public AudioInputStream {
    public:
        Counted(std::unique_ptr<AudioInputStream> inner, std::atomic<int>& open_now)
            : inner_(std::move(inner)), open_now_(open_now)
        {
        }
        ~Counted() override
        {
            inner_.reset();
            --open_now_;
        }
        void read(float* interleaved, std::size_t frames) override { inner_->read(interleaved, frames); }

    private:
        std::unique_ptr<AudioInputStream> inner_;
        std::atomic<int>& open_now_;
    };

    std::shared_ptr<AudioBackend> real_;
    mutable std::mutex mutex_;
    std::vector<Call> checks_;
    std::vector<Call> records_;
};

// A private ALSA configuration per test, read by the PortAudio layer on the next list.
class VirtualDevices : public ::testing::Test {
protected:
    // Installs `devices` and reads the device list again.
    std::vector<AudioDevice> install(const std::vector<virtual_audio::Device>& devices)
    {
        virtual_audio::install(virtual_audio::write_config(dir / "asound.conf", devices));
        return portaudio->list_devices();
    }

    // A device of `count` channels at `rate` Hz playing `interleaved`, written into the test folder.
    virtual_audio::Device device(const std::string& name, const std::vector<float>& interleaved, int count, int rate)
    {
        std::string file = name;
        std::replace(file.begin(), file.end(), ' ', '_');
        const auto path = dir / (file + ".wav");
        virtual_audio::write_wav(path, interleaved, count, rate);
        return virtual_audio::Device(name, path);
    }

    static int number_of(const std::vector<AudioDevice>& devices, const std::string& name)
    {
        for (const AudioDevice& d : devices)
            if (d.name == name)
                return d.index;
        ADD_FAILURE() << "no device named " << name;
        return -1;
    }

    TempDir dir;
    // A read that a test holds (a gated device) waits for the test, not for a clock.
    std::shared_ptr<AudioBackend> portaudio =
        make_portaudio_backend(std::chrono::milliseconds(700), std::chrono::minutes(2));
};
