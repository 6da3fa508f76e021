#pragma once
// The level meter's logic: stereo pairs of a device, their levels, the active pair, the
// geometry and text of one meter row, and the meter job that reads the device.
// Widget-free: the analyzer page draws what these compute.

#include "analysis/audio_input.h"
#include "platform/background_jobs.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Pair name -> zero-based channel columns [first, second), in pair order: "1-2" -> {0, 2}.
using StereoPairs = std::vector<std::pair<std::string, std::pair<int, int>>>;

// The stereo pairs of a device with `channel_count` input channels: "1-2", "3-4", ... for
// the first min(channel_count, 8) channels; an odd last channel is left out.
StereoPairs available_pairs(int channel_count);

// The level of each pair over `interleaved` (rows of `channels` samples): the RMS over both
// channels of the pair, in 64-bit floats; 0 for a pair beyond `channels` or no frames.
std::vector<double> pair_levels(std::span<const float> interleaved, int channels, const StereoPairs& pairs);

// The position of the loudest pair (the first of equal ones), or none when it is below
// 0.001 (-60 dBFS) or there are no levels.
std::optional<std::size_t> active_pair(const std::vector<double>& levels);

// One meter row: the level in dB and its text, and where each colour segment of the bar
// ends, in pixels from the left: green [0, green_end), yellow [green_end, yellow_end), red
// [yellow_end, red_end). An absent segment has equal ends; an empty bar has all ends 0.
struct MeterRow {
    double db;               // max(-100, 20 log10(max(level, 1e-10)))
    std::string value_text;  // "-40.0 dB", or "Silent" at -99 dB and below
    double green_end;
    double yellow_end;
    double red_end;
};

// The row for `level` on a bar `width` pixels wide (at least 1): -60 dBFS empty, 0 dBFS full;
// green up to -15 dBFS, yellow up to -6 dBFS, red above.
MeterRow meter_row(double level, int width);

// "Input meter unavailable: " and the first 110 characters (code points) of `message`.
std::string meter_error_caption(const std::string& message);

// The end of a worker (a meter job), shared by the worker and those who wait for it.
class WorkerHandle {
public:
    bool running() const;
    // Waits at most `timeout` for the worker to end; true when it has ended.
    bool wait_for(std::chrono::milliseconds timeout) const;
    // Called by the worker as it ends (also on failure).
    void finish();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable ended_;
    bool finished_ = false;
};

// What the meter reports. Both are called on the meter's job, never after its stop was
// seen set: hand what they get to the event thread with `job.post`.
struct MeterCallbacks {
    std::function<void(const JobContext& job, std::vector<double> levels)> levels;  // one level per pair, per block
    std::function<void(const JobContext& job, std::string message)> error;          // the failure's message
};

inline constexpr double METER_SAMPLE_RATE = 11025.0;
inline constexpr std::size_t METER_BLOCK_FRAMES = 4096;

// Starts the meter as the job "morvel-meter" of `jobs`, posting to `receiver`, and
// returns its handle. The job waits up to 2 s for `previous` to end, ends at once if
// `stop` is already set, opens `device` at 11025 Hz with min(channels, 8) channels in
// blocks of 4096 frames, and reads block after block until `stop` is set (a read waiting
// for frames ends at it), calling `callbacks.levels` with the levels of `pairs` after
// each block. Any failure (opening, reading) calls `callbacks.error` unless `stop` is
// set, and ends the job. The stream is closed on every way out.
std::shared_ptr<WorkerHandle> start_audio_meter(BackgroundJobs& jobs, QObject* receiver,
                                                std::shared_ptr<AudioBackend> backend, int device, int channels,
                                                StereoPairs pairs, std::shared_ptr<WorkerHandle> previous,
                                                StopToken stop, MeterCallbacks callbacks);
