#pragma once
// Recorded audio as the tempo engines receive it, and the checks they share.

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// A failure of tempo analysis; what() is the English message shown to the user.
class TempoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 32-bit float PCM, full scale +-1.0: either one channel (N samples) or N rows of
// `channels` samples stored row after row (interleaved, as audio devices deliver them).
struct PcmView {
    std::span<const float> data;
    std::size_t channels = 1;

    PcmView() = default;
    PcmView(std::span<const float> mono) : data(mono) {}
    PcmView(const std::vector<float>& mono) : data(mono) {}
    // Throws std::invalid_argument when `interleaved` is not a whole number of rows.
    PcmView(std::span<const float> interleaved, std::size_t channel_count);

    std::size_t frames() const { return data.size() / channels; }
};

// The mono signal of `samples`: the samples themselves when there is one channel,
// otherwise each row replaced by the mean of its channels (written into `storage`).
std::span<const float> to_mono(const PcmView& samples, std::vector<float>& storage);

// The length and level test both engines start with: at least four seconds at
// `sample_rate`, and a largest absolute sample of at least 0.0005. A signal holding
// a non-finite sample never passes (it would only yield a meaningless tempo).
bool usable_signal(std::span<const float> mono, long long sample_rate);

// `value` rounded to the nearest tenth; an exact tie goes to the even tenth.
double round_to_tenth(double value);

// `value` in fixed-point notation with one decimal ("125.0"), rounded like round_to_tenth,
// independent of the process locale.
std::string format_tenth(double value);
