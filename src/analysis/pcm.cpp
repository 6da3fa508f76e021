/*
 * Checks PCM buffers, mixes them down to one channel and tests whether the result can be analysed;
 * it also holds the rounding that gives a number and its text the same decimal.
 */
#include "analysis/pcm.h"

#include <charconv>
#include <cmath>
#include <system_error>

PcmView::PcmView(std::span<const float> interleaved, std::size_t channel_count)
    : data(interleaved), channels(channel_count)
{
    if (channel_count == 0)
        throw std::invalid_argument("PCM data needs at least one channel");
    if (interleaved.size() % channel_count != 0)
        throw std::invalid_argument("PCM data does not hold a whole number of frames");
}

// With several channels the returned span points into `storage`, so that vector must outlive it
// and keep its size; with one channel `storage` is left untouched.
std::span<const float> to_mono(const PcmView& samples, std::vector<float>& storage)
{
    if (samples.channels <= 1)
        return samples.data;
    const std::size_t channels = samples.channels;
    const std::size_t frames = samples.frames();
    storage.resize(frames);
    const float* row = samples.data.data();
    for (std::size_t i = 0; i < frames; ++i, row += channels) {
        double sum = 0.0;
        for (std::size_t c = 0; c < channels; ++c)
            sum += row[c];
        storage[i] = static_cast<float>(sum / static_cast<double>(channels));
    }
    return storage;
}

bool usable_signal(std::span<const float> mono, long long sample_rate)
{
    if (static_cast<long long>(mono.size()) < sample_rate * 4)
        return false;
    float peak = 0.0f;
    bool finite = true;
    for (const float v : mono) {
        const float a = std::fabs(v);
        // A NaN fails the comparison below and would leave the peak looking normal, hence the
        // separate flag.
        finite = finite && std::isfinite(v);
        peak = a > peak ? a : peak;
    }
    return finite && static_cast<double>(peak) >= 0.0005;
}

std::string format_tenth(double value)
{
    // to_chars is exact (it rounds the binary value itself, ties to even) and ignores the locale.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    if (error != std::errc())
        return std::to_string(value);
    return std::string(buffer, end);
}

double round_to_tenth(double value)
{
    if (!std::isfinite(value))
        return value;
    // Going through the text avoids multiplying by ten, which can create a tie: 0.35 is stored
    // slightly below 0.35 and becomes 0.3, while 0.35 * 10 gives 3.5 and would round to 0.4.
    const std::string text = format_tenth(value);
    double rounded = value;
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    return rounded;
}
