// The PortAudio layer on virtual ALSA capture devices (tests/support/alsa_wav_pcm.c).

#include "analysis/audio_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using ::testing::HasSubstr;

namespace {

// A recognisable signal: every sample differs, channel c of frame f is f * 1e-5 + c * 0.1.
std::vector<float> ramp(std::size_t frames, int channels)
{
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(static_cast<double>(f % 50000) * 1e-5 + c * 0.1 - 0.3);
    return out;
}

using AudioInput = VirtualDevices;

TEST_F(AudioInput, ListsEveryDeviceWithItsNameAndInputChannels)
{
    const auto devices = install({device("Mono test mic", ramp(4410, 1), 1, 44100),
                                  device("Traktor Z2 test", ramp(1000, 4), 4, 11025),
                                  device("Ten channel rack", ramp(1000, 10), 10, 11025)});
    std::vector<std::pair<std::string, int>> seen;
    for (const AudioDevice& d : devices)
        seen.emplace_back(d.name, d.input_channels);
    // "default", the PCM every ALSA setup has, is listed too.
    EXPECT_THAT(seen, ::testing::IsSupersetOf({std::pair<std::string, int>{"Mono test mic", 1},
                                               {"Traktor Z2 test", 4},
                                               {"Ten channel rack", 10}}));
    const auto at = [&](const std::string& name) {
        return std::find(seen.begin(), seen.end(), std::pair<std::string, int>{name, name == "Mono test mic" ? 1 : 4});
    };
    EXPECT_LT(at("Mono test mic"), at("Traktor Z2 test"));
}

TEST_F(AudioInput, RecordsTheDeviceFrameForFrame)
{
    const auto samples = ramp(30000, 4);
    const auto devices = install({device("Traktor Z2 test", samples, 4, 11025)});
    const int z2 = number_of(devices, "Traktor Z2 test");

    // Not a whole number of blocks, and read twice: each recording starts at the first frame.
    for (int round = 0; round < 2; ++round) {
        const auto recorded = portaudio->record(z2, 4, 11025, 10001);
        ASSERT_EQ(recorded.size(), 10001u * 4);
        EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), samples.begin())) << "round " << round;
    }

    // A stream read block by block gives the same frames.
    const auto stream = portaudio->open_input(z2, 4, 11025, 4096);
    std::vector<float> block(4096 * 4);
    stream->read(block.data(), 4096);
    stream->read(block.data(), 4096);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), samples.begin() + 4096 * 4));
}

TEST_F(AudioInput, RefusesSettingsTheDeviceLacksWithTheLayersMessage)
{
    const auto devices = install({device("Traktor Z2 test", ramp(1000, 4), 4, 11025)});
    const int z2 = number_of(devices, "Traktor Z2 test");

    EXPECT_NO_THROW(portaudio->check_input_settings(z2, 4, 11025));
    try {
        portaudio->check_input_settings(z2, 4, 44100);
        ADD_FAILURE() << "44100 Hz accepted";
    } catch (const AudioError& e) {
        EXPECT_STREQ(e.what(), "Traktor Z2 test does not accept 44100 Hz with 4 channels: Invalid sample rate");
    }
    try {
        portaudio->open_input(z2, 4, 44100, 4096);
        ADD_FAILURE() << "opened at 44100 Hz";
    } catch (const AudioError& e) {
        EXPECT_STREQ(e.what(), "Cannot open Traktor Z2 test at 44100 Hz with 4 channels: Invalid sample rate");
    }
    EXPECT_THROW(portaudio->check_input_settings(z2, 9, 11025), AudioError);
}

TEST_F(AudioInput, ADeviceThatVanishesOrFallsSilentEndsTheReadWithAnError)
{
    // Unplugged: the device refuses to be restarted. Behind a sound server: the restart
    // is taken, but reads still fail, which PortAudio calls an overflow.
    auto unplugged = device("Vanishing mixer", ramp(30000, 2), 2, 11025);
    unplugged.fail_after = 5000;
    auto behind_server = device("Vanishing server input", ramp(30000, 2), 2, 11025);
    behind_server.fail_after = 5000;
    behind_server.accept_restart = true;
    auto stalling = device("Stalling mixer", ramp(30000, 2), 2, 11025);
    stalling.stall_after = 5000;
    const auto devices = install({unplugged, behind_server, stalling, device("Spare", ramp(30000, 2), 2, 11025)});
    const auto impatient = make_portaudio_backend(std::chrono::milliseconds(700), std::chrono::milliseconds(500));

    const struct {
        const char* device;
        const char* message;
    } cases[] = {
        {"Vanishing mixer", "Vanishing mixer stopped delivering audio or was disconnected."},
        {"Vanishing server input", "Vanishing server input stopped delivering audio or was disconnected."},
        {"Stalling mixer", "Stalling mixer delivered no audio for 0.5 seconds."},
    };
    for (const auto& c : cases) {
        try {
            impatient->record(number_of(devices, c.device), 2, 11025, 20000);
            ADD_FAILURE() << c.device << ": recording finished";
        } catch (const AudioError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // The layer goes on working.
    EXPECT_EQ(portaudio->record(number_of(devices, "Spare"), 2, 11025, 100).size(), 200u);
}

TEST_F(AudioInput, AGatedDeviceDeliversWhatTheTestAllows)
{
    const auto samples = ramp(30000, 2);
    auto gated = device("Gated mixer", samples, 2, 11025);
    virtual_audio::Gate gate(dir / "gate");
    gated.gate = gate.file();
    const int number = number_of(install({gated}), "Gated mixer");

    // Opened while the gate is open: never held.
    const auto free_stream = portaudio->open_input(number, 2, 11025, 4096);
    gate.close();
    std::vector<float> block(4096 * 2);
    free_stream->read(block.data(), 4096);
    free_stream->read(block.data(), 4096);

    // Opened while it is closed: delivers only what is allowed, then goes on when released.
    const auto patient = make_portaudio_backend(std::chrono::milliseconds(700), std::chrono::minutes(10));
    gate.allow(4096);
    const auto held = patient->open_input(number, 2, 11025, 4096);
    held->read(block.data(), 4096);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), samples.begin()));
    std::thread opener([&] { gate.open(); });
    held->read(block.data(), 4096);
    opener.join();
    EXPECT_TRUE(std::equal(block.begin(), block.end(), samples.begin() + 4096 * 2));
}

TEST_F(AudioInput, ReadingTheListAgainFindsNewDevicesAndKeepsDeviceNumbers)
{
    const auto z2_samples = ramp(2000, 4);
    const auto z2 = device("Traktor Z2 test", z2_samples, 4, 11025);
    const auto mic = device("Mono test mic", ramp(2000, 1), 1, 44100);
    const auto first = install({mic, z2});

    // A device plugged in ahead of the others, and the microphone gone.
    const auto second = install({device("New interface", ramp(2000, 2), 2, 11025), z2});
    EXPECT_EQ(number_of(second, "Traktor Z2 test"), number_of(first, "Traktor Z2 test"));
    const int added = number_of(second, "New interface");
    for (const AudioDevice& d : first)
        EXPECT_NE(d.index, added) << d.name;

    const auto recorded = portaudio->record(number_of(first, "Traktor Z2 test"), 4, 11025, 2000);
    EXPECT_EQ(recorded, z2_samples);
    try {
        portaudio->record(number_of(first, "Mono test mic"), 1, 44100, 100);
        ADD_FAILURE() << "recorded from a device that has gone";
    } catch (const AudioError& e) {
        EXPECT_STREQ(e.what(), "The selected audio input device is no longer available.");
    }
}

TEST_F(AudioInput, AnOpenStreamKeepsTheSessionUntilItCloses)
{
    const auto samples = ramp(20000, 4);
    const auto z2 = device("Traktor Z2 test", samples, 4, 11025);
    const int number = number_of(install({z2}), "Traktor Z2 test");
    const auto quick = make_portaudio_backend(std::chrono::milliseconds(50));

    auto stream = quick->open_input(number, 4, 11025, 4096);
    virtual_audio::install(virtual_audio::write_config(dir / "asound.conf", {z2, device("Late", ramp(100, 2), 2, 11025)}));
    const auto while_open = quick->list_devices();
    for (const AudioDevice& d : while_open)
        EXPECT_NE(d.name, "Late");
    std::vector<float> block(4096 * 4);
    stream->read(block.data(), 4096);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), samples.begin()));

    // A list that waits for the stream to close does read the system's list again. It
    // waits as long as it takes, so the outcome does not depend on when the stream closes.
    const auto patient = make_portaudio_backend(std::chrono::minutes(10));
    std::thread closer([&] { stream.reset(); });
    const auto after = patient->list_devices();
    closer.join();
    EXPECT_GE(number_of(after, "Late"), 0);
}

}  // namespace
