// One analysis run, through PortAudio, on virtual ALSA devices.

#include "analysis/analysis_run.h"

#include "analysis/audio_fixture.h"
#include "analysis/chords.h"
#include "analysis/signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Stands in for the tempo engine: keeps what it was given and answers 124.0.
struct EstimateProbe {
    int calls = 0;
    int rate = 0;
    std::string engine;
    std::vector<float> stereo;

    // The returned function holds a pointer to this probe, so the probe must stay alive and in
    // place until the run is over.
    TempoEstimate function()
    {
        return [this](PcmView samples, int sample_rate, const std::string& name) {
            ++calls;
            rate = sample_rate;
            engine = name;
            EXPECT_EQ(samples.channels, 2u);
            // Copied out so that a test can compare the samples after the run has ended. They are
            // interleaved, two floats per frame.
            stereo.assign(samples.data.begin(), samples.data.end());
            return bpm_engine::TempoResult(124.0, "Probe", std::nullopt, "probe warning");
        };
    }
};

class AnalysisRun : public VirtualDevices {
protected:
    // The standard devices with `music` (mono, 11025 Hz) on channels 3-4 of the mixer.
    int install_mixer(const std::vector<float>& music)
    {
        // Keeps the device list in the fixture as well, because the mixer's number is only valid
        // for the configuration installed here.
        devices = install(virtual_audio::standard_devices(dir.path(), music));
        return number_of(devices, "Traktor Z2 test");
    }

    AnalysisRequest request(int device, int channels, std::string choice, std::string engine = "Original", int seconds = 20)
    {
        return {device, channels, std::move(choice), available_pairs(channels), seconds, std::move(engine), nullptr, AudioStop{}};
    }

    std::vector<AudioDevice> devices;
    // Wraps the portaudio member of the base class, which is constructed before this one, so
    // run_analysis() still reaches the virtual devices while its calls are recorded.
    std::shared_ptr<CountingBackend> backend = std::make_shared<CountingBackend>(portaudio);
};

TEST_F(AnalysisRun, FindsTheTempoOfTheMusicOnInput3To4)
{
    const int z2 = install_mixer(test_signals::click_track(120.0, 20.0, 11025));
    // Only inputs 3-4 carry music, so "Auto" has to pass over the silent pair 1-2 to give the
    // right deck.
    const AnalysisOutcome outcome = run_analysis(*backend, request(z2, 4, "Auto"), default_tempo_estimate());

    ASSERT_FALSE(outcome.error) << *outcome.error;
    ASSERT_TRUE(outcome.value);
    EXPECT_NEAR(*outcome.value, 120.0, 0.5);
    EXPECT_EQ(outcome.deck, "3-4");
    ASSERT_TRUE(outcome.details);
    EXPECT_EQ(outcome.details->method(), "Original estimator");
    EXPECT_EQ(outcome.details->warning(), "Demo estimate; verify independently.");
    EXPECT_EQ(outcome.details->bpm(), *outcome.value);
    ASSERT_EQ(backend->records().size(), 1u);
    EXPECT_EQ(backend->records()[0].frames, 220500u);  // 20 s at 11025 Hz
    EXPECT_EQ(backend->open_now, 0);
}

TEST_F(AnalysisRun, RecordsAt11025HzWhenTheDeviceRefusesTheEnginesRate)
{
    const auto music = test_signals::click_track(120.0, 5.0, 11025);
    const int z2 = install_mixer(music);
    EstimateProbe probe;
    // The five seconds requested match the length of the music, which lets the samples be compared
    // as a whole further down.
    const AnalysisOutcome outcome = run_analysis(*backend, request(z2, 4, "Auto", "Essentia", 5), probe.function());

    ASSERT_FALSE(outcome.error) << *outcome.error;
    EXPECT_EQ(outcome.value, 124.0);
    EXPECT_EQ(outcome.deck, "3-4");
    EXPECT_EQ(outcome.details, bpm_engine::TempoResult(124.0, "Probe", std::nullopt, "probe warning"));
    // Asked once for 44100 Hz, then recorded at 11025 Hz without asking again.
    ASSERT_EQ(backend->checks().size(), 1u);
    EXPECT_EQ(backend->checks()[0].rate, 44100.0);
    // The check asks for all four channels of the device, not just the two of the chosen pair.
    EXPECT_EQ(backend->checks()[0].channels, 4);
    ASSERT_EQ(backend->records().size(), 1u);
    EXPECT_EQ(backend->records()[0].rate, 11025.0);
    // 5 s at 11025 Hz is 55125 frames. A frame counts once however many channels it has.
    EXPECT_EQ(backend->records()[0].frames, 55125u);
    EXPECT_EQ(probe.rate, 11025);
    EXPECT_EQ(probe.engine, "Essentia");
    // The engine gets the two channels of the pair, frame for frame.
    EXPECT_EQ(probe.stereo, test_signals::interleave(music, music));
}

TEST_F(AnalysisRun, RecordsAtTheEnginesRateWhenTheDeviceAcceptsIt)
{
    const auto music = test_signals::click_track(120.0, 5.0, 44100);
    const auto list = install({device("Studio 44k", test_signals::interleave(music, music), 2, 44100)});
    EstimateProbe probe;
    const AnalysisOutcome outcome =
        run_analysis(*backend, request(number_of(list, "Studio 44k"), 2, "1-2", "Essentia", 5), probe.function());

    ASSERT_FALSE(outcome.error) << *outcome.error;
    EXPECT_EQ(probe.rate, 44100);
    ASSERT_EQ(backend->records().size(), 1u);
    // 5 s at 44100 Hz is 220500 frames.
    EXPECT_EQ(backend->records()[0].frames, 220500u);
    EXPECT_EQ(probe.stereo, test_signals::interleave(music, music));
}

TEST_F(AnalysisRun, EveryFailureBecomesAnErrorOutcome)
{
    // The RMS of a constant signal is its own value, and 20 * log10(0.0005) is about -66.02, which
    // the message rounds to -66.0.
    std::vector<float> quiet(2 * 11025 * 5, 0.0005f);  // RMS 0.0005: -66.0 dB
    // At 0.3 the signal is far above the quiet mixer's, so this device fails for its lost stream
    // and not for its level.
    auto vanishing = device("Vanishing mixer", std::vector<float>(2 * 11025 * 5, 0.3f), 2, 11025);
    vanishing.fail_after = 20000;
    auto list = virtual_audio::standard_devices(dir.path(), test_signals::click_track(120.0, 5.0, 11025));
    list.push_back(device("Quiet mixer", quiet, 2, 11025));
    list.push_back(vanishing);
    // Every device must be in the list before this call, which writes the configuration; the
    // numbers below are then looked up in the list it returns.
    devices = install(list);
    const int z2 = number_of(devices, "Traktor Z2 test");
    const int mic = number_of(devices, "Mono test mic");
    const int quiet_mixer = number_of(devices, "Quiet mixer");

    const struct {
        AnalysisRequest request;
        std::string error;
    } cases[] = {
        {request(z2, 4, "1-2", "Original", 5), "No usable signal on input 1-2 (-200.0 dB). Try Auto or another input."},
        {request(quiet_mixer, 2, "Auto", "Original", 5), "No usable signal on input 1-2 (-66.0 dB). Try Auto or another input."},
        {request(z2, 4, "5-6", "Original", 5), "Input pair 5-6 is unavailable on this device. Choose Auto or an available pair."},
        // The microphone records only at 44100 Hz: the fallback rate is not checked again.
        {request(mic, 1, "Auto", "Original", 5), "Cannot open Mono test mic at 11025 Hz with 1 channel: Invalid sample rate"},
        {request(number_of(devices, "Vanishing mixer"), 2, "Auto", "Original", 5),
         "Vanishing mixer stopped delivering audio or was disconnected."},
        {request(z2, 4, "Auto", "Bogus", 5), "Unknown BPM analysis method"},
    };
    // All the cases share one backend, so each failure must also leave it usable for the next run.
    for (const auto& c : cases) {
        const AnalysisOutcome outcome = run_analysis(*backend, c.request, default_tempo_estimate());
        // The error is optional and equals the text only when it is set, so a run that succeeds
        // fails here too.
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_FALSE(outcome.value);
        EXPECT_FALSE(outcome.deck);
        EXPECT_FALSE(outcome.details);
    }
    EXPECT_EQ(backend->open_now, 0);

    // A failing engine's message passes up unchanged.
    const auto failing = [](PcmView, int, const std::string&) -> bpm_engine::TempoResult {
        throw TempoError("Not enough rhythmic information");
    };
    // Pair 3-4 carries the music, so the run gets past the signal check and reaches the estimator
    // that throws.
    EXPECT_EQ(run_analysis(*backend, request(z2, 4, "3-4", "Original", 5), failing).error,
              "Not enough rhythmic information");
}

TEST_F(AnalysisRun, WaitsForTheMeterAtMostThreeSeconds)
{
    const int z2 = install_mixer(test_signals::click_track(120.0, 5.0, 11025));
    EstimateProbe probe;

    // A meter that ends while the analysis waits: the device is used only after it.
    auto req = request(z2, 4, "Auto", "Original", 5);
    auto meter = std::make_shared<WorkerHandle>();
    req.previous_meter = meter;
    std::atomic<bool> used_while_meter_ran{false};
    // Once true, the flag stays true: a later use of the device, after the meter has ended, cannot
    // hide an early one.
    backend->before_open = [&] { used_while_meter_ran = used_while_meter_ran || meter->running(); };
    // The thread may finish the meter before or during the wait. The check holds in both orders,
    // because it only looks at whether the meter was running when the device was used.
    std::thread ender([meter] { meter->finish(); });
    EXPECT_EQ(run_analysis(*backend, req, probe.function()).value, 124.0);
    // A std::thread that is still joinable when destroyed ends the program, so it is joined before
    // the test goes on.
    ender.join();
    EXPECT_FALSE(used_while_meter_ran);
    // The hook refers to local variables of this test, while the backend belongs to the fixture
    // and outlives them.
    backend->before_open = nullptr;

    // A meter that never ends delays the analysis by 3 seconds, not for ever.
    req.previous_meter = std::make_shared<WorkerHandle>();
    const auto started = std::chrono::steady_clock::now();
    // Running out of patience is not an error: the analysis goes ahead and still returns the
    // probe's 124.0.
    EXPECT_EQ(run_analysis(*backend, req, probe.function()).value, 124.0);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2900ms);
}

// The key comes from the same recording as the tempo: the pair's mono mix at the rate
// recorded at, measured by the key engine after the tempo.
TEST_F(AnalysisRun, MeasuresTheKeyOfTheSamePairAfterTheTempo)
{
    using test_chords::triad;
    // i - iv - V - i in A minor, and on its own right channel a quieter copy.
    const auto chords = test_chords::progression({triad(57, true), triad(62, true), triad(64, false), triad(57, true)},
                                                 2.0, 20.0, 11025);
    std::vector<float> right(chords.size());
    for (std::size_t i = 0; i < chords.size(); ++i)
        right[i] = 0.5f * chords[i];
    const std::vector<float> silence(chords.size(), 0.0f);
    const auto list = install({device("Chord mixer", virtual_audio::interleave({silence, silence, chords, right}), 4, 11025)});
    const int mixer = number_of(list, "Chord mixer");

    EstimateProbe probe;
    std::vector<float> mono;
    int key_rate = 0;
    int key_calls_before_tempo = -1;
    const KeyEstimator key = [&](std::span<const float> samples, int rate) {
        key_calls_before_tempo = probe.calls == 0 ? 1 : 0;
        mono.assign(samples.begin(), samples.end());
        key_rate = rate;
        return key_engine::estimate(samples, rate);
    };
    const AnalysisOutcome outcome = run_analysis(*backend, request(mixer, 4, "Auto"), probe.function(), key);
    ASSERT_FALSE(outcome.error) << *outcome.error;
    EXPECT_EQ(outcome.value, 124.0);
    EXPECT_EQ(outcome.deck, "3-4");
    EXPECT_EQ(key_calls_before_tempo, 0);
    EXPECT_EQ(key_rate, 11025);
    ASSERT_EQ(mono.size(), chords.size());
    for (std::size_t i = 0; i < mono.size(); i += 997)
        ASSERT_FLOAT_EQ(mono[i], 0.75f * chords[i]) << i;
    ASSERT_TRUE(outcome.key);
    ASSERT_TRUE(outcome.key->key);
    EXPECT_EQ(musical_key::name(*outcome.key->key), "A minor");
    EXPECT_TRUE(outcome.key->runner_up);
    EXPECT_GT(outcome.key->confidence, 0.0);

    // The pitch setting passes through to the outcome as it was asked for.
    auto at_pitch = request(mixer, 4, "3-4", "Original", 5);
    at_pitch.pitch_percent = 6.0;
    EXPECT_EQ(run_analysis(*backend, at_pitch, probe.function()).pitch_percent, 6.0);
}

// Noise on the pair: a tempo (from the tempo engine), no key, and no failure.
TEST_F(AnalysisRun, NoiseWithoutAKeyStillReportsTheTempo)
{
    const int z2 = install_mixer(test_signals::white_noise(5.0, 11025, 0.3f, 11));
    EstimateProbe probe;
    const AnalysisOutcome outcome = run_analysis(*backend, request(z2, 4, "Auto", "Original", 5), probe.function());
    ASSERT_FALSE(outcome.error) << *outcome.error;
    EXPECT_EQ(outcome.value, 124.0);
    ASSERT_TRUE(outcome.key);
    EXPECT_FALSE(outcome.key->key);
    EXPECT_EQ(outcome.key->no_key, key_engine::NoKey::NoTonalContent);
}

// A stop that arrives while the tempo is estimated ends the run before the key, as any
// stop does; a key engine that fails fails the run with its message.
TEST_F(AnalysisRun, AStopDuringTheTempoEndsTheRunBeforeTheKey)
{
    const int z2 = install_mixer(test_signals::click_track(120.0, 5.0, 11025));
    auto req = request(z2, 4, "Auto", "Original", 5);
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    req.stop = stop;
    int key_calls = 0;
    const KeyEstimator key = [&](std::span<const float> samples, int rate) {
        ++key_calls;
        return key_engine::estimate(samples, rate);
    };
    const TempoEstimate stopped_meanwhile = [&](PcmView, int, const std::string&) {
        stop->store(true);
        return bpm_engine::TempoResult(124.0, "Probe", std::nullopt, "");
    };
    const AnalysisOutcome outcome = run_analysis(*backend, req, stopped_meanwhile, key);
    EXPECT_EQ(outcome.error, AUDIO_STOPPED);
    EXPECT_FALSE(outcome.value);
    EXPECT_FALSE(outcome.key);
    EXPECT_EQ(key_calls, 0);

    EstimateProbe probe;
    const KeyEstimator failing = [](std::span<const float>, int) -> key_engine::KeyEstimate {
        throw std::runtime_error("key engine out of memory");
    };
    const AnalysisOutcome failed = run_analysis(*backend, request(z2, 4, "Auto", "Original", 5), probe.function(), failing);
    EXPECT_EQ(failed.error, "key engine out of memory");
    EXPECT_FALSE(failed.value);
}

TEST(NoSignalMessage, ShowsTheLevelInDbWithoutAFloor)
{
    // Zero has no logarithm, so silence is shown as -200.0 dB, the level of an amplitude of 1e-10.
    EXPECT_EQ(no_signal_message("1-2", 0.0), "No usable signal on input 1-2 (-200.0 dB). Try Auto or another input.");
    EXPECT_EQ(no_signal_message("3-4", 0.0005), "No usable signal on input 3-4 (-66.0 dB). Try Auto or another input.");
    // 20 * log10(1e-7) is -140, so a very faint level is shown as it is and not raised to some
    // higher minimum.
    EXPECT_EQ(no_signal_message("7-8", 1e-7), "No usable signal on input 7-8 (-140.0 dB). Try Auto or another input.");
}

}  // namespace
