// Developer tool: the musical key of audio files.
//
//   key_file_tool [--pitch=P] [--seconds=N] FILE...
//
// Each file (anything libsndfile reads: WAV at any rate, mono or stereo, FLAC, ...) is
// mixed to mono and resampled to the rate the analyzer records at, as bpm_file_tool does;
// --seconds keeps only the first N seconds, like the analyzer's 20, 30 or 60 second takes.
// --pitch=P says the audio was played with the turntable's pitch at P percent (-16 ... 16):
// the key printed is the key at 0 %. Prints one line per file:
//   FILE<TAB>KEY<TAB>CONFIDENCE<TAB>RUNNER_UP     ("A minor", "0.82", "C major")
//   FILE<TAB>ERROR: message
// Exits with 1 when a file could not be read or had no key, 2 on a usage error.

#include "audio_file.h"

#include "analysis/bpm_engine.h"
#include "analysis/key_engine.h"
#include "analysis/musical_key.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: key_file_tool [--pitch=P] [--seconds=N] FILE...\n");
    return 2;
}

bool number_after(std::string_view arg, std::string_view option, double& value)
{
    if (!arg.starts_with(option))
        return false;
    const std::string text(arg.substr(option.size()));
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == '\0';
}

}  // namespace

int main(int argc, char** argv)
{
    double pitch = 0.0;
    double seconds = 0.0;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--pitch=")) {
            if (!number_after(arg, "--pitch=", pitch) || !(pitch >= musical_key::MIN_PITCH && pitch <= musical_key::MAX_PITCH))
                return usage();
        } else if (arg.starts_with("--seconds=")) {
            if (!number_after(arg, "--seconds=", seconds) || !(seconds > 0))
                return usage();
        } else if (arg.starts_with("--")) {
            return usage();
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.empty())
        return usage();

    const int rate = bpm_engine::capture_rate("Enhanced");
    int status = 0;
    for (const char* path : paths) {
        try {
            const std::vector<float> mono = audio_file::at_rate(audio_file::read_mono(path, seconds), rate);
            const key_engine::KeyEstimate estimate = key_engine::estimate(mono, rate);
            if (!estimate.key) {
                std::printf("%s\tERROR: %s\n", path, key_engine::no_key_message(*estimate.no_key).c_str());
                status = 1;
                continue;
            }
            musical_key::MusicalKey key = *estimate.key;
            musical_key::MusicalKey runner_up = *estimate.runner_up;
            if (pitch != 0.0) {
                const auto at_zero = musical_key::at_zero_pitch(key, estimate.tuning_cents, pitch);
                runner_up = runner_up.transposed(at_zero.key.tonic() - key.tonic());
                key = at_zero.key;
            }
            std::printf("%s\t%s\t%.2f\t%s\n", path, musical_key::name(key).c_str(), estimate.confidence,
                        musical_key::name(runner_up).c_str());
        } catch (const std::exception& error) {
            std::printf("%s\tERROR: cannot read: %s\n", path, error.what());
            status = 1;
        }
    }
    return status;
}
