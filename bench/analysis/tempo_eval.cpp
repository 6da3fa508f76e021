// Developer tool: accuracy of the tempo engines on an evaluation set with known tempos.
//
//   tempo_eval [--seconds N] [--rate HZ] [--engines A,B,...] [--details] DIR
//
// DIR holds songs.tsv (name, true tempo in BPM, genre, effect, description; tab-separated,
// as written by eval/render_eval_set.sh) and wav/<name>.wav. Each excerpt is mixed to mono,
// resampled to each engine's capture rate (or to --rate) and analysed; --seconds keeps
// the first N seconds. Prints one row per excerpt and, per engine, Accuracy1 (within 4 %
// of the true tempo) and Accuracy2 (within 4 % of the true tempo times 1/3, 1/2, 1, 2 or 3).
// --details adds the enhanced estimator's octave alternative and its relative weight.
//
// For the Enhanced engine it then sums up what a user of the chooser ("Use for a track…")
// gets without a genre chosen: how often the reading offered first is the true tempo
// (within 4 %), how often the measured value is, and how often the engine names the
// other octave as also likely, with how often that named octave is the true tempo. When
// the genre column of songs.tsv starts with a group name and a colon ("fit:House"), the
// same figures follow for each group, and a table of what the claim would give with
// other thresholds on the other octave's relative weight.

#include "audio_file.h"

#include "analysis/bpm_engine.h"
#include "analysis/enhanced_tempo.h"
#include "analysis/tempo_choice.h"
#include "analysis/tempo_estimator.h"

#include <map>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Song {
    std::string name;
    double bpm = 0;
    std::string genre;
    std::string effect;
};

struct Tally {
    int accuracy1 = 0;
    int accuracy2 = 0;
    double milliseconds = 0;
};

bool within(double estimate, double truth)
{
    return std::fabs(estimate - truth) <= 0.04 * truth;
}

// "ok" when within 4 %, "x2", "/2", "x3", "/3" for the octave and triple errors, "--" otherwise.
const char* verdict(std::optional<double> estimate, double truth, Tally& tally)
{
    if (!estimate)
        return "--";
    if (within(*estimate, truth)) {
        ++tally.accuracy1;
        ++tally.accuracy2;
        return "ok";
    }
    static const std::pair<double, const char*> related[] = {{2.0, "x2"}, {0.5, "/2"}, {3.0, "x3"}, {1.0 / 3.0, "/3"}};
    for (const auto& [factor, text] : related) {
        if (within(*estimate, truth * factor)) {
            ++tally.accuracy2;
            return text;
        }
    }
    return "--";
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// One excerpt as the Enhanced engine and the chooser saw it.
struct Octaves {
    std::string group;
    bool measured_right = false;
    bool default_right = false;
    bool named = false;        // the engine named the other octave as also likely
    bool named_right = false;  // and it is the true tempo
    // The estimator's other octave, named or not, and its weight against the chosen reading.
    bool alternative_right = false;
    double alternative_weight = 0.0;
    double bpm = 0.0, alternative = 0.0;  // the estimator's readings, unrounded
    double confidence = 0.0;
};

void print_octaves(const char* title, const std::vector<Octaves>& rows)
{
    int measured = 0, chosen = 0, named = 0, named_right = 0, named_measured = 0;
    for (const Octaves& r : rows) {
        measured += r.measured_right;
        chosen += r.default_right;
        named += r.named;
        named_right += r.named_right;
        named_measured += r.named && r.measured_right;
    }
    const int n = static_cast<int>(rows.size());
    std::printf("%-8s chooser default right %d of %d, measured value right %d of %d; other octave named on %d, "
                "right on %d of those (measured value right on %d of those)\n",
                title, chosen, n, measured, n, named, named_right, named_measured);
}

// What the claim would give from each threshold on the other octave's weight (with the
// engine's confidence floor of 0.5), by the weight alone and with the engine's band rule
// (bpm_engine::other_octave_likely).
void print_thresholds(const char* title, const std::vector<Octaves>& rows)
{
    std::printf("%-8s threshold: named / other octave right / measured right, by weight | with the band\n", title);
    for (double threshold = 0.5; threshold <= 1.0001; threshold += 0.05) {
        int named[2] = {}, right[2] = {}, measured[2] = {};
        for (const Octaves& r : rows) {
            if (!(r.confidence >= 0.5 && r.alternative > 0.0))
                continue;
            const bool by[2] = {r.alternative_weight >= threshold - 1e-9,
                                bpm_engine::other_octave_likely(r.bpm, r.alternative, r.alternative_weight,
                                                                threshold - 1e-9)};
            for (int k = 0; k < 2; ++k) {
                if (by[k]) {
                    ++named[k];
                    right[k] += r.alternative_right;
                    measured[k] += r.measured_right;
                }
            }
        }
        std::printf("         %.2f: %3d / %3d / %3d | %3d / %3d / %3d\n", threshold, named[0], right[0], measured[0],
                    named[1], right[1], measured[1]);
    }
}

int usage()
{
    std::fprintf(stderr, "usage: tempo_eval [--seconds N] [--rate HZ] [--engines A,B,...] DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = 0;
    int forced_rate = 0;
    std::vector<std::string> engines = {"Original", "Enhanced"};
    std::string dir;
    bool details = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc) {
            forced_rate = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--engines") == 0 && i + 1 < argc) {
            engines = split(argv[++i], ',');
        } else if (std::strcmp(argv[i], "--details") == 0) {
            details = true;
        } else if (argv[i][0] == '-' || !dir.empty()) {
            return usage();
        } else {
            dir = argv[i];
        }
    }
    if (dir.empty() || engines.empty())
        return usage();

    std::ifstream manifest(dir + "/songs.tsv");
    if (!manifest) {
        std::fprintf(stderr, "cannot read %s/songs.tsv\n", dir.c_str());
        return 1;
    }
    std::vector<Song> songs;
    for (std::string line; std::getline(manifest, line);) {
        const std::vector<std::string> f = split(line, '\t');
        if (f.size() >= 4)
            songs.push_back({f[0], std::atof(f[1].c_str()), f[2], f[3]});
    }

    std::printf("%-30s %7s", "excerpt", "true");
    for (const std::string& engine : engines)
        std::printf(" | %-9s %6s", engine.c_str(), "");
    std::printf("\n");

    std::vector<Tally> tallies(engines.size());
    std::vector<Octaves> octaves;
    int counted = 0;
    for (const Song& song : songs) {
        audio_file::Audio audio;
        try {
            audio = audio_file::read_mono((dir + "/wav/" + song.name + ".wav").c_str(), seconds);
        } catch (const std::exception& error) {
            std::printf("%-30s cannot read: %s\n", song.name.c_str(), error.what());
            continue;
        }
        ++counted;
        std::printf("%-30s %7.1f", song.name.c_str(), song.bpm);
        std::string notes;
        for (std::size_t e = 0; e < engines.size(); ++e) {
            const int rate = forced_rate > 0 ? forced_rate : bpm_engine::capture_rate(engines[e]);
            std::optional<double> bpm;
            std::string failure;
            const auto start = std::chrono::steady_clock::now();
            try {
                const std::vector<float> mono = audio_file::at_rate(audio, rate);
                const bpm_engine::TempoResult result = bpm_engine::estimate_tempo(mono, rate, estimate_bpm, engines[e]);
                bpm = result.bpm();
                if (engines[e] == "Enhanced") {
                    Octaves row;
                    const std::size_t colon = song.genre.find(':');
                    row.group = colon == std::string::npos ? std::string() : song.genre.substr(0, colon);
                    row.measured_right = within(result.bpm(), song.bpm);
                    const tempo_choice::Choices choices =
                        tempo_choice::choose(result.bpm(), result.likely_alternative(), "Unknown / Other");
                    row.default_right = within(choices.values[choices.selected], song.bpm);
                    row.named = result.likely_alternative().has_value();
                    row.named_right = row.named && within(*result.likely_alternative(), song.bpm);
                    row.confidence = result.confidence().value_or(0.0);
                    const enhanced_tempo::Estimate estimate = enhanced_tempo::estimate(mono, rate);
                    row.alternative_weight = estimate.alternative_bpm ? estimate.alternative_weight : 0.0;
                    row.bpm = estimate.bpm;
                    row.alternative = estimate.alternative_bpm.value_or(0.0);
                    row.alternative_right = estimate.alternative_bpm && within(*estimate.alternative_bpm, song.bpm);
                    octaves.push_back(row);
                }
                if (engines[e] != "Original") {
                    char text[64];
                    std::snprintf(text, sizeof text, "  [%s conf %.2f] ", engines[e].c_str(),
                                  result.confidence().value_or(-1.0));
                    notes += text + result.warning();
                }
            } catch (const std::exception& error) {
                failure = error.what();
                notes += "  [" + engines[e] + "] " + failure;
            }
            tallies[e].milliseconds += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            const char* mark = verdict(bpm, song.bpm, tallies[e]);
            if (bpm)
                std::printf(" | %9.1f %6s", *bpm, mark);
            else
                std::printf(" | %9s %6s", "failed", mark);
        }
        if (details) {
            try {
                const std::vector<float> mono = audio_file::at_rate(audio, enhanced_tempo::ANALYSIS_RATE);
                const enhanced_tempo::Estimate estimate = enhanced_tempo::estimate(mono, enhanced_tempo::ANALYSIS_RATE);
                char text[96];
                std::snprintf(text, sizeof text, "  {alternative %.1f weight %.2f}",
                              estimate.alternative_bpm.value_or(0.0), estimate.alternative_weight);
                notes += text;
            } catch (const std::exception&) {
            }
        }
        std::printf("%s\n", notes.c_str());
    }

    std::printf("\n%d excerpts\n", counted);
    for (std::size_t e = 0; e < engines.size(); ++e) {
        const double n = counted > 0 ? counted : 1;
        std::printf("%-10s Accuracy1 %5.1f %%  Accuracy2 %5.1f %%  (%d and %d of %d; %.1f ms per excerpt with resampling)\n",
                    engines[e].c_str(), 100.0 * tallies[e].accuracy1 / n, 100.0 * tallies[e].accuracy2 / n,
                    tallies[e].accuracy1, tallies[e].accuracy2, counted, tallies[e].milliseconds / n);
    }
    if (!octaves.empty()) {
        std::printf("\nEnhanced, the chooser without a genre\n");
        print_octaves("all", octaves);
        std::map<std::string, std::vector<Octaves>> groups;
        for (const Octaves& r : octaves)
            if (!r.group.empty())
                groups[r.group].push_back(r);
        for (const auto& [group, rows] : groups)
            print_octaves(group.c_str(), rows);
        for (const auto& [group, rows] : groups)
            print_thresholds(group.c_str(), rows);
        if (groups.empty())
            print_thresholds("all", octaves);
    }
    return 0;
}
