#include "analysis/audio_meter.h"

#include "analysis/pcm.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

constexpr auto PREVIOUS_METER_WAIT = std::chrono::milliseconds(2000);
constexpr double ACTIVE_LEVEL = 0.001;

}  // namespace

StereoPairs available_pairs(int channel_count)
{
    StereoPairs pairs;
    const int usable = std::min(channel_count, 8);
    // With 5 channels i takes 0 and 2, which gives "1-2" {0, 2} and "3-4" {2, 4}. With 1, 0 or a
    // negative count the loop never runs and the list stays empty.
    for (int i = 0; i < usable - 1; i += 2)
        pairs.push_back({std::to_string(i + 1) + "-" + std::to_string(i + 2), {i, i + 2}});
    return pairs;
}

std::vector<double> pair_levels(std::span<const float> interleaved, int channels, const StereoPairs& pairs)
{
    std::vector<double> levels(pairs.size(), 0.0);
    if (channels <= 0)
        return levels;
    const auto width = static_cast<std::size_t>(channels);
    // The integer division leaves out an incomplete last row.
    const std::size_t frames = interleaved.size() / width;
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        const auto [first, end] = pairs[p].second;
        // A skipped pair keeps its 0.0, so levels and pairs stay matched by index.
        if (first < 0 || end > channels || end <= first || frames == 0)
            continue;
        double sum = 0.0;
        const float* row = interleaved.data();
        for (std::size_t f = 0; f < frames; ++f, row += width)
            for (int c = first; c < end; ++c) {
                const double x = row[c];
                sum += x * x;
            }
        // The divisor counts the samples of both channels: a steady 0.5 on one side and silence on
        // the other give sqrt(0.25 / 2), about 0.354.
        levels[p] = std::sqrt(sum / static_cast<double>(frames * static_cast<std::size_t>(end - first)));
    }
    return levels;
}

std::optional<std::size_t> active_pair(const std::vector<double>& levels)
{
    if (levels.empty())
        return std::nullopt;
    const auto loudest = static_cast<std::size_t>(std::max_element(levels.begin(), levels.end()) - levels.begin());
    // The negated comparison also turns away a NaN, which a plain "less than" would let through.
    if (!(levels[loudest] >= ACTIVE_LEVEL))
        return std::nullopt;
    return loudest;
}

MeterRow meter_row(double level, int width)
{
    MeterRow row{};
    // The inner floor keeps log10 away from 0: silence gives -200 dB, which the outer limit raises
    // to -100.
    row.db = std::max(-100.0, 20.0 * std::log10(std::max(level, 1e-10)));
    row.value_text = row.db > -99.0 ? format_tenth(row.db) + " dB" : "Silent";
    const double w_total = std::max(width, 1);
    const double fraction = std::clamp((row.db + 60.0) / 60.0, 0.0, 1.0);
    // At -12 dB on 200 pixels the fraction is 0.8 and w is 160: green ends at 150, yellow at 160,
    // and red is absent because it ends at 160 too. The max calls keep the three ends in ascending
    // order.
    if (fraction > 0.0) {
        const double w = w_total * fraction;
        row.green_end = std::min(w, 0.75 * w_total);
        row.yellow_end = std::max(row.green_end, std::min(w, 0.9 * w_total));
        row.red_end = std::max(row.yellow_end, w);
    }
    return row;
}

std::string meter_error_caption(const std::string& message)
{
    // Cut after 110 code points: at the 111th byte that does not continue a UTF-8 sequence.
    std::size_t cut = message.size();
    std::size_t points = 0;
    for (std::size_t i = 0; i < message.size(); ++i) {
        if ((static_cast<unsigned char>(message[i]) & 0xC0) == 0x80)
            continue;
        if (points == 110) {
            cut = i;
            break;
        }
        ++points;
    }
    return "Input meter unavailable: " + message.substr(0, cut);
}

bool WorkerHandle::running() const
{
    std::lock_guard lock(mutex_);
    return !finished_;
}

bool WorkerHandle::wait_for(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // The predicate makes the wait return at once when the worker has already ended, and sends it
    // back to sleep after a spurious wake-up.
    return ended_.wait_for(lock, timeout, [this] { return finished_; });
}

void WorkerHandle::finish()
{
    {
        // Setting the flag under the mutex keeps a waiter from missing the notification between
        // its check and its sleep.
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    ended_.notify_all();
}

namespace {

void run_meter(const JobContext& job, AudioBackend& backend, int device, int channels, const StereoPairs& pairs,
               const std::shared_ptr<WorkerHandle>& previous, const MeterCallbacks& callbacks)
{
    if (previous && previous->running())
        previous->wait_for(PREVIOUS_METER_WAIT);
    if (job.stop_requested())
        return;
    std::string failure;
    try {
        const int width = std::min(channels, 8);
        const auto stream =
            backend.open_input(device, width, METER_SAMPLE_RATE, METER_BLOCK_FRAMES, job.stop().flag());
        std::vector<float> block(METER_BLOCK_FRAMES * static_cast<std::size_t>(std::max(width, 0)));
        while (!job.stop_requested()) {
            stream->read(block.data(), METER_BLOCK_FRAMES);
            auto levels = pair_levels(block, width, pairs);
            if (!job.stop_requested() && callbacks.levels)
                callbacks.levels(job, std::move(levels));
        }
        return;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "Unknown audio input failure";
    }
    // The stream is closed by now.
    if (!job.stop_requested() && callbacks.error)
        callbacks.error(job, failure);
}

}  // namespace

std::shared_ptr<WorkerHandle> start_audio_meter(BackgroundJobs& jobs, QObject* receiver,
                                                std::shared_ptr<AudioBackend> backend, int device, int channels,
                                                StereoPairs pairs, std::shared_ptr<WorkerHandle> previous,
                                                StopToken stop, MeterCallbacks callbacks)
{
    auto handle = std::make_shared<WorkerHandle>();
    jobs.start(receiver, "morvel-meter", std::move(stop),
               [=, pairs = std::move(pairs), previous = std::move(previous),
                callbacks = std::move(callbacks)](const JobContext& job) {
                   struct Finish {
                       const std::shared_ptr<WorkerHandle>& handle;
                       ~Finish() { handle->finish(); }
                   } finish{handle};
                   try {
                       run_meter(job, *backend, device, channels, pairs, previous, callbacks);
                   } catch (...) {
                       // A callback that throws while reporting a failure ends the meter all the same.
                   }
               });
    return handle;
}
