// Developer tool: runs the built-in tempo estimator on audio files.
//
//   bpm_file_tool [--seconds N] FILE...
//
// Each file (anything libsndfile reads: WAV, FLAC, AIFF, ...) is mixed to mono and
// resampled to 11025 Hz, the rate the analyzer records at for this engine; --seconds
// keeps only the first N seconds, like the analyzer's 20, 30 or 60 second takes. Prints
// one line per file: the file, the tempo or the failure message, and the milliseconds
// the estimate took. Exits with 1 when a file could not be read.

#include "analysis/bpm_engine.h"
#include "analysis/tempo_estimator.h"

#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <exception>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int ANALYSIS_RATE = 11025;

struct Audio {
    std::vector<float> mono;
    int rate = 0;
};

// Reads `path` as 32-bit floats and averages its channels. Throws with libsndfile's message.
Audio read_mono(const char* path, double seconds)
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

int usage()
{
    std::fprintf(stderr, "usage: bpm_file_tool [--seconds N] FILE...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = 0;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            if (i + 1 >= argc)
                return usage();
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(seconds > 0))
                return usage();
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.empty())
        return usage();

    int status = 0;
    for (const char* path : paths) {
        Audio audio;
        try {
            audio = read_mono(path, seconds);
            if (audio.rate != ANALYSIS_RATE) {
                const auto [up, down] = bpm_engine::resampling_factors(audio.rate, ANALYSIS_RATE);
                audio.mono = bpm_engine::resample_rational(audio.mono, up, down);
            }
        } catch (const std::exception& error) {
            std::printf("%s\tcannot read: %s\n", path, error.what());
            status = 1;
            continue;
        }

        std::string outcome;
        const auto start = std::chrono::steady_clock::now();
        try {
            const bpm_engine::TempoResult result =
                bpm_engine::estimate_tempo(audio.mono, ANALYSIS_RATE, estimate_bpm, "Original");
            outcome = format_tenth(result.bpm()) + " BPM";
        } catch (const std::exception& error) {
            outcome = error.what();
        }
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        std::printf("%s\t%s\t%.2f ms\n", path, outcome.c_str(), spent.count());
    }
    return status;
}
