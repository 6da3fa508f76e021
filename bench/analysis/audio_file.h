#pragma once
// Reading audio files for the developer tools: any file libsndfile reads, mixed to mono.

#include "analysis/bpm_engine.h"
#include "analysis/pcm.h"

#include <sndfile.h>

#include <algorithm>
#include <span>
#include <stdexcept>
#include <vector>

namespace audio_file {

struct Audio {
    std::vector<float> mono;
    int rate = 0;
};

// Reads `path` as 32-bit floats and averages its channels; `seconds` > 0 keeps only the
// first seconds. Throws std::runtime_error with libsndfile's message.
inline Audio read_mono(const char* path, double seconds)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr)
        throw std::runtime_error(sf_strerror(nullptr));
    if (info.channels <= 0 || info.samplerate <= 0) {
        sf_close(file);
        throw std::runtime_error("no audio channels");
    }
    sf_count_t wanted = info.frames;
    if (seconds > 0)
        wanted = std::min<sf_count_t>(wanted, static_cast<sf_count_t>(seconds * info.samplerate));

    Audio audio;
    audio.rate = info.samplerate;
    audio.mono.reserve(static_cast<std::size_t>(wanted));
    std::vector<float> block(static_cast<std::size_t>(4096) * static_cast<std::size_t>(info.channels));
    while (static_cast<sf_count_t>(audio.mono.size()) < wanted) {
        const sf_count_t ask = std::min<sf_count_t>(4096, wanted - static_cast<sf_count_t>(audio.mono.size()));
        const sf_count_t got = sf_readf_float(file, block.data(), ask);
        if (got <= 0)
            break;
        std::vector<float> mixed;
        const std::span<const float> mono =
            to_mono(PcmView(std::span<const float>(block.data(), static_cast<std::size_t>(got) * info.channels),
                            static_cast<std::size_t>(info.channels)),
                    mixed);
        audio.mono.insert(audio.mono.end(), mono.begin(), mono.end());
    }
    const int error = sf_error(file);
    sf_close(file);
    if (error != SF_ERR_NO_ERROR)
        throw std::runtime_error(sf_error_number(error));
    return audio;
}

// `audio` brought to `rate` Hz with the analyzer's resampler (unchanged when already there).
inline std::vector<float> at_rate(const Audio& audio, int rate)
{
    if (audio.rate == rate)
        return audio.mono;
    const auto [up, down] = bpm_engine::resampling_factors(audio.rate, rate);
    return bpm_engine::resample_rational(audio.mono, up, down);
}

}  // namespace audio_file
