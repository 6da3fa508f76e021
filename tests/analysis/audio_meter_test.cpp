// The level meter: pairs, levels, the row geometry and text, and the meter thread on
// virtual ALSA devices.

#include "analysis/audio_meter.h"

#include "analysis/audio_fixture.h"
#include "analysis/signals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

using ::testing::HasSubstr;
using namespace std::chrono_literals;

namespace {

TEST(AvailablePairs, PairsTheFirstEightChannelsAndDropsAnOddOne)
{
    const std::vector<std::pair<std::string, std::pair<int, int>>> all = {
        {"1-2", {0, 2}}, {"3-4", {2, 4}}, {"5-6", {4, 6}}, {"7-8", {6, 8}}};
    const struct {
        int channels;
        std::size_t pairs;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {8, 4}, {10, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(available_pairs(c.channels), StereoPairs(all.begin(), all.begin() + static_cast<long>(c.pairs)))
            << c.channels << " channels";
}

TEST(PairLevels, IsTheRmsOverBothChannelsOfEachPair)
{
    // Four channels: 1-2 silent, 3 a steady tone at 0.5 and 4 silent, so the pair's RMS is
    // that of the tone over twice as many samples: sqrt(0.125 / 2) = 0.25.
    const auto tone = test_signals::steady_tone(1.0, 11025, 0.5f);
    const std::vector<float> zero(tone.size(), 0.0f);
    const auto all = virtual_audio::interleave({zero, zero, tone, zero});
    const auto block = std::span<const float>(all).first(4096 * 4);  // whole periods of the tone
    const auto levels = pair_levels(block, 4, available_pairs(4));
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0], 0.0);
    EXPECT_NEAR(levels[1], 0.25, 1e-6);

    // A pair the data does not have, and no data at all.
    EXPECT_EQ(pair_levels(block, 4, available_pairs(8)), (std::vector<double>{0.0, levels[1], 0.0, 0.0}));
    EXPECT_EQ(pair_levels({}, 4, available_pairs(4)), (std::vector<double>{0.0, 0.0}));
}

TEST(ActivePair, IsTheLoudestFirstOnTiesAndNoneBelowMinus60Db)
{
    const struct {
        std::vector<double> levels;
        std::optional<std::size_t> active;
    } cases[] = {
        {{0.0, 0.3, 0.1}, 1},
        {{0.2, 0.2}, 0},         // equal levels: the lower pair
        {{0.0, 0.001}, 1},       // exactly -60 dBFS counts
        {{0.0009999, 0.0}, {}},  // just below does not
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(active_pair(c.levels), c.active) << ::testing::PrintToString(c.levels);
}

TEST(MeterRow, MapsMinus60To0DbOntoTheBarWithColouredSegments)
{
    const struct {
        double level;
        int width;
        std::string text;
        double green, yellow, red;
    } cases[] = {
        {1.0, 300, "0.0 dB", 225, 270, 300},     // full: green to 75 %, yellow to 90 %, red to the end
        {0.01, 300, "-40.0 dB", 100, 100, 100},  // a third, all green
        {0.1, 300, "-20.0 dB", 200, 200, 200},
        {0.5, 600, "-6.0 dB", 450, 539.79, 539.79},  // just below -6 dBFS: no red yet
        {0.001, 300, "-60.0 dB", 0, 0, 0},       // the bar is empty but the value shows
        {0.0005, 300, "-66.0 dB", 0, 0, 0},
        {1e-5, 300, "Silent", 0, 0, 0},
        {0.0, 300, "Silent", 0, 0, 0},
        {2.0, 300, "6.0 dB", 225, 270, 300},  // above full scale: a full bar
        {1.0, 0, "0.0 dB", 0.75, 0.9, 1},     // a bar not yet laid out counts as 1 pixel wide
    };
    for (const auto& c : cases) {
        const MeterRow row = meter_row(c.level, c.width);
        EXPECT_EQ(row.value_text, c.text) << c.level;
        EXPECT_NEAR(row.green_end, c.green, 0.01) << c.level;
        EXPECT_NEAR(row.yellow_end, c.yellow, 0.01) << c.level;
        EXPECT_NEAR(row.red_end, c.red, 0.01) << c.level;
    }
    EXPECT_EQ(meter_row(0.0, 300).db, -100.0);
}

TEST(MeterErrorCaption, KeepsTheFirst110CharactersWithoutSplittingOne)
{
    const std::string prefix = "Input meter unavailable: ";
    EXPECT_EQ(meter_error_caption("Invalid sample rate"), prefix + "Invalid sample rate");
    EXPECT_EQ(meter_error_caption(std::string(200, 'x')), prefix + std::string(110, 'x'));
    EXPECT_EQ(meter_error_caption(std::string(110, 'x')), prefix + std::string(110, 'x'));

    std::string accented;  // 200 two-byte characters
    for (int i = 0; i < 200; ++i)
        accented += "é";
    EXPECT_EQ(meter_error_caption(accented), prefix + accented.substr(0, 220));
    const std::string mixed = std::string(109, 'a') + "🎛" + "tail";  // the 110th is four bytes long
    EXPECT_EQ(meter_error_caption(mixed), prefix + std::string(109, 'a') + "🎛");
}

// ---- the meter job --------------------------------------------------------------

// Collects what a meter reports; the callbacks run on the meter's job.
struct Reports {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<double>> levels;
    std::vector<std::string> errors;
    bool called_after_stop = false;

    template <class Pred>
    bool wait(Pred done, std::chrono::milliseconds timeout = 20s)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return done(*this); });
    }
};

class AudioMeter : public VirtualDevices {
protected:
    MeterCallbacks callbacks(StopToken stop, std::size_t stop_after = 0)
    {
        return {[this, stop, stop_after](const JobContext&, std::vector<double> levels) {
                    std::lock_guard lock(reports.mutex);
                    reports.called_after_stop |= stop.stop_requested();
                    reports.levels.push_back(std::move(levels));
                    if (reports.levels.size() == stop_after)
                        stop.request_stop();
                    reports.changed.notify_all();
                },
                [this, stop](const JobContext&, std::string message) {
                    std::lock_guard lock(reports.mutex);
                    reports.called_after_stop |= stop.stop_requested();
                    reports.errors.push_back(std::move(message));
                    reports.changed.notify_all();
                }};
    }

    // The standard devices, music on 3-4 of the mixer: a steady tone at 0.5 on both channels.
    int install_mixer(bool pace = false)
    {
        const auto devices =
            install(virtual_audio::standard_devices(dir.path(), test_signals::steady_tone(3.0, 11025, 0.5f), pace, true));
        return number_of(devices, "Traktor Z2 test");
    }

    std::shared_ptr<CountingBackend> backend = std::make_shared<CountingBackend>(portaudio);
    Reports reports;
    BackgroundJobs jobs;
};

TEST_F(AudioMeter, ReportsTheLevelsOfEachPairAndStopsWhenAsked)
{
    const int z2 = install_mixer();
    StopToken stop;
    // The third report sets the flag, as the event thread would: no report may follow it.
    const auto meter = start_audio_meter(jobs, nullptr, backend, z2, 4, available_pairs(4), nullptr, stop, callbacks(stop, 3));
    ASSERT_TRUE(meter->wait_for(20s));
    EXPECT_FALSE(meter->running());

    std::lock_guard lock(reports.mutex);
    ASSERT_EQ(reports.levels.size(), 3u);
    for (const auto& levels : reports.levels) {
        ASSERT_EQ(levels.size(), 2u);
        EXPECT_EQ(levels[0], 0.0);
        EXPECT_NEAR(levels[1], 0.5 / std::sqrt(2.0), 1e-6);
        EXPECT_EQ(active_pair(levels), 1u);
    }
    EXPECT_TRUE(reports.errors.empty());
    EXPECT_FALSE(reports.called_after_stop);
    EXPECT_EQ(backend->opened, 1);
    EXPECT_EQ(backend->open_now, 0);  // the stream is closed
}

TEST_F(AudioMeter, AMeterStoppedWhileItReadsReportsNothingMore)
{
    // The device delivers two blocks, then holds the third until the flag is set.
    const auto music = test_signals::steady_tone(3.0, 11025, 0.5f);
    const std::vector<float> silence(music.size(), 0.0f);
    auto mixer = device("Traktor Z2 test", virtual_audio::interleave({silence, silence, music, music}), 4, 11025);
    virtual_audio::Gate gate(dir / "gate");
    mixer.gate = gate.file();
    const int z2 = number_of(install({mixer}), "Traktor Z2 test");
    gate.allow(2 * METER_BLOCK_FRAMES);

    StopToken stop;
    const auto meter = start_audio_meter(jobs, nullptr, backend, z2, 4, available_pairs(4), nullptr, stop, callbacks(stop));
    ASSERT_TRUE(reports.wait([](Reports& r) { return r.levels.size() == 2; }));
    stop.request_stop();
    gate.open();
    ASSERT_TRUE(meter->wait_for(20s));
    std::lock_guard lock(reports.mutex);
    EXPECT_EQ(reports.levels.size(), 2u);
    EXPECT_TRUE(reports.errors.empty());
    EXPECT_FALSE(reports.called_after_stop);
    EXPECT_EQ(backend->open_now, 0);
}

TEST_F(AudioMeter, ReportsAFailureOnceAndClosesTheStream)
{
    auto vanishing = device("Vanishing mixer", std::vector<float>(4 * 30000, 0.25f), 4, 11025);
    vanishing.fail_after = 10000;
    const auto devices = install({vanishing, device("Mono test mic", std::vector<float>(44100, 0.1f), 1, 44100)});

    // Vanishes mid-stream: levels first, then the layer's message.
    StopToken stop;
    auto meter = start_audio_meter(jobs, nullptr, backend, number_of(devices, "Vanishing mixer"), 4, available_pairs(4), nullptr,
                                   stop, callbacks(stop));
    ASSERT_TRUE(meter->wait_for(20s));
    {
        std::lock_guard lock(reports.mutex);
        EXPECT_EQ(reports.levels.size(), 2u);  // 2 whole blocks of 4096 before frame 10000
        ASSERT_EQ(reports.errors.size(), 1u);
        EXPECT_EQ(reports.errors[0], "Vanishing mixer stopped delivering audio or was disconnected.");
        reports.errors.clear();
    }
    EXPECT_EQ(backend->open_now, 0);

    // Cannot open: the microphone records only at 44100 Hz.
    stop = StopToken();
    meter = start_audio_meter(jobs, nullptr, backend, number_of(devices, "Mono test mic"), 1, {}, meter, stop, callbacks(stop));
    ASSERT_TRUE(meter->wait_for(20s));
    std::lock_guard lock(reports.mutex);
    ASSERT_EQ(reports.errors.size(), 1u);
    EXPECT_EQ(reports.errors[0], "Cannot open Mono test mic at 11025 Hz with 1 channel: Invalid sample rate");
}

TEST_F(AudioMeter, AFailureOfAStoppedMeterIsNotReported)
{
    const auto devices = install({device("Mono test mic", std::vector<float>(44100, 0.1f), 1, 44100)});
    StopToken stop;
    // Stopped while it waits for its predecessor, it never opens the device.
    auto previous = std::make_shared<WorkerHandle>();
    auto meter = start_audio_meter(jobs, nullptr, backend, number_of(devices, "Mono test mic"), 1, {}, previous, stop, callbacks(stop));
    stop.request_stop();
    previous->finish();
    ASSERT_TRUE(meter->wait_for(20s));
    std::lock_guard lock(reports.mutex);
    EXPECT_TRUE(reports.errors.empty());
    EXPECT_EQ(backend->opened, 0);
}

TEST_F(AudioMeter, WaitsForItsPredecessorAtMostTwoSeconds)
{
    const int z2 = install_mixer(/*pace=*/true);

    // A predecessor that ends: the device is opened only after it.
    auto previous = std::make_shared<WorkerHandle>();
    std::atomic<bool> opened_while_previous_ran{false};
    backend->before_open = [&] { opened_while_previous_ran = opened_while_previous_ran || previous->running(); };
    StopToken stop;
    auto meter = start_audio_meter(jobs, nullptr, backend, z2, 4, available_pairs(4), previous, stop, callbacks(stop, 1));
    previous->finish();
    ASSERT_TRUE(meter->wait_for(20s));
    EXPECT_EQ(backend->opened, 1);
    EXPECT_FALSE(opened_while_previous_ran);
    backend->before_open = nullptr;

    // One that never ends holds the next meter back for 2 seconds, not for ever.
    const auto never = std::make_shared<WorkerHandle>();
    stop = StopToken();
    const auto started = std::chrono::steady_clock::now();
    meter = start_audio_meter(jobs, nullptr, backend, z2, 4, available_pairs(4), never, stop, callbacks(stop, 2));
    ASSERT_TRUE(meter->wait_for(20s));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1900ms);
    EXPECT_EQ(backend->opened, 2);
    std::lock_guard lock(reports.mutex);
    EXPECT_EQ(reports.levels.size(), 2u);
}

TEST(WorkerHandle, TellsWaitersWhenTheWorkerEnds)
{
    auto handle = std::make_shared<WorkerHandle>();
    EXPECT_TRUE(handle->running());
    EXPECT_FALSE(handle->wait_for(10ms));
    std::thread worker([handle] {
        std::this_thread::sleep_for(50ms);
        handle->finish();
    });
    EXPECT_TRUE(handle->wait_for(20s));
    EXPECT_FALSE(handle->running());
    worker.join();
}

}  // namespace
