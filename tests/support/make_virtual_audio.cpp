// Writes virtual audio input devices into a folder, for running the application against
// them (screenshots, trying the analyzer by hand), and prints the line to export:
//
//   make_virtual_audio /tmp/vaudio [--bpm 124] [--unpaced]
//   export ALSA_CONFIG_PATH=/tmp/vaudio/asound.conf
//   xvfb-run -a build/.../morvel-vinyl-library
//
// Devices, in this order: "Mono test mic" (1 channel, 44100 Hz, a quiet tone) and
// "Traktor Z2 test" (4 channels, 11025 Hz; a drum loop on channels 3-4, silence on 1-2).
// Both play in real time and loop unless --unpaced is given.

#include "support/virtual_audio.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Eight bars of four beats at `bpm`: a kick on every beat, a hat on every off-beat.
std::vector<float> drum_loop(double bpm, int sr)
{
    const double beat = 60.0 / bpm * sr;
    const auto frames = static_cast<std::size_t>(std::lround(32 * beat));
    std::vector<float> out(frames, 0.0f);
    std::uint32_t state = 12345;
    const auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    };
    for (int b = 0; b < 32; ++b) {
        const auto kick = static_cast<std::size_t>(std::lround(b * beat));
        double phase = 0.0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.3 * sr) && kick + i < frames; ++i) {
            const double t = static_cast<double>(i) / sr;
            phase += 2.0 * std::numbers::pi * (50.0 + 80.0 * std::exp(-t / 0.03)) / sr;
            out[kick + i] += static_cast<float>(0.8 * std::exp(-t / 0.09) * std::sin(phase));
        }
        const auto hat = static_cast<std::size_t>(std::lround((b + 0.5) * beat));
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.05 * sr) && hat + i < frames; ++i) {
            const double t = static_cast<double>(i) / sr;
            out[hat + i] += static_cast<float>(0.25 * std::exp(-t / 0.012) * noise());
        }
    }
    return out;
}

int usage()
{
    std::fprintf(stderr, "usage: make_virtual_audio FOLDER [--bpm BPM] [--unpaced]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    double bpm = 124.0;
    bool pace = true;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--unpaced")
            pace = false;
        else if (arg == "--bpm" && i + 1 < argc)
            bpm = std::atof(argv[++i]);
        else
            return usage();
    }
    if (!(bpm >= 40.0 && bpm <= 300.0))
        return usage();
    try {
        std::filesystem::create_directories(folder);
        const auto devices = virtual_audio::standard_devices(folder, drum_loop(bpm, 11025), pace, /*loop=*/true);
        const auto config = virtual_audio::write_config(folder / "asound.conf", devices);
        std::printf("export ALSA_CONFIG_PATH=%s\n", config.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_virtual_audio: %s\n", e.what());
        return 1;
    }
    return 0;
}
