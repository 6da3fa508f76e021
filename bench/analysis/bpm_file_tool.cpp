// Developer tool: runs a tempo engine on audio files.
//
//   bpm_file_tool [--engine NAME] [--seconds N] FILE...
//
// NAME is an engine name of the analyzer ("Original", the default, "Enhanced" or
// "Essentia"). Each file (anything libsndfile reads: WAV, FLAC, AIFF, ...) is mixed to
// mono and resampled to the rate the analyzer records at for that engine; --seconds
// keeps only the first N seconds, like the analyzer's 20, 30 or 60 second takes. Prints
// one line per file: the file, the tempo or the failure message, and the milliseconds
// the estimate took; other engines than Original add the confidence and the warning.
// Exits with 1 when a file could not be read.

#include "audio_file.h"

#include "analysis/bpm_engine.h"
#include "analysis/tempo_estimator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: bpm_file_tool [--engine Original|Enhanced|Essentia] [--seconds N] FILE...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = 0;
    std::string engine = "Original";
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            if (i + 1 >= argc)
                return usage();
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(seconds > 0))
                return usage();
        } else if (std::strcmp(argv[i], "--engine") == 0) {
            if (i + 1 >= argc)
                return usage();
            engine = argv[++i];
            const std::vector<std::string> names = bpm_engine::engine_names();
            if (std::find(names.begin(), names.end(), engine) == names.end())
                return usage();
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.empty())
        return usage();

    const int rate = bpm_engine::capture_rate(engine);
    int status = 0;
    for (const char* path : paths) {
        std::vector<float> mono;
        try {
            mono = audio_file::at_rate(audio_file::read_mono(path, seconds), rate);
        } catch (const std::exception& error) {
            std::printf("%s\tcannot read: %s\n", path, error.what());
            status = 1;
            continue;
        }

        std::string outcome;
        const auto start = std::chrono::steady_clock::now();
        try {
            const bpm_engine::TempoResult result = bpm_engine::estimate_tempo(mono, rate, estimate_bpm, engine);
            outcome = format_tenth(result.bpm()) + " BPM";
            if (engine != "Original") {
                if (result.confidence())
                    outcome += "\tconfidence " + std::to_string(*result.confidence()).substr(0, 4);
                outcome += "\t" + result.warning();
            }
        } catch (const std::exception& error) {
            outcome = error.what();
        }
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        std::printf("%s\t%s\t%.2f ms\n", path, outcome.c_str(), spent.count());
    }
    return status;
}
