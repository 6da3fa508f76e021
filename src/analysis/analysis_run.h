#pragma once
// One analysis run of the analyzer, without widgets: record from the device, pick the
// stereo pair that carries the signal, and estimate its tempo and then its key from the
// same recording. The analyzer page runs run_analysis as a background job and shows the
// outcome.

#include "analysis/audio_input.h"
#include "analysis/audio_meter.h"
#include "analysis/bpm_engine.h"
#include "analysis/key_engine.h"
#include "analysis/pcm.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

struct AnalysisRequest {
    int device = 0;          // the layer's device number
    int channels = 0;        // the device's input channels
    std::string choice;      // "Auto" or a pair name such as "3-4"
    StereoPairs pairs;       // available_pairs(channels)
    int seconds = 20;        // recording length
    std::string engine;      // "Original" or "Essentia"
    std::shared_ptr<WorkerHandle> previous_meter;  // the meter to hand the device over from
    AudioStop stop;          // set: the recording ends, and the run fails with AUDIO_STOPPED
    double pitch_percent = 0.0;  // the turntable's pitch setting, passed to the outcome as it is
};

// Either a tempo (value, deck and details set, and the key estimate) or a failure (only
// error set). A key estimate without a key (its no_key set) is no failure: the tempo stands.
struct AnalysisOutcome {
    std::optional<double> value;                      // the tempo in BPM
    std::optional<std::string> error;                 // the failure's message
    std::optional<std::string> deck;                  // the analysed pair
    std::optional<bpm_engine::TempoResult> details;   // the engine's result
    // Set with `error` when the analysed pair was too quiet: the pair and its level in dB
    // as the message shows it ("-200.0"), so the page can word the failure in any language.
    struct NoSignal {
        std::string pair;
        std::string level_db;
    };
    std::optional<NoSignal> no_signal;
    // The key of the recording as heard, with the tuning it was measured at; set with the
    // tempo. Absent in an outcome made without a key estimate.
    std::optional<key_engine::KeyEstimate> key;
    // The pitch fader's setting the analysis was started with (the request's).
    double pitch_percent = 0.0;
};

// The tempo engine as the run calls it: (the pair's two channels, rate, engine name).
using TempoEstimate = std::function<bpm_engine::TempoResult(PcmView stereo, int sample_rate, const std::string& engine)>;

// The key engine as the run calls it: (the pair's mono mix, rate).
using KeyEstimator = std::function<key_engine::KeyEstimate(std::span<const float> mono, int sample_rate)>;

// The analysis, blocking, on the caller's thread:
//  1. waits up to 3 s for `previous_meter` to end, then goes on regardless;
//  2. rate = bpm_engine::capture_rate(engine); when the device refuses min(channels, 8)
//     channels at that rate, 11025 Hz without a second check;
//  3. records floor(seconds * rate) frames with min(channels, 8) channels;
//  4. the level of every pair over the whole recording;
//  5. the pair: with "Auto" the loudest (the first of equal ones), else the chosen one;
//  6. below 0.001 RMS: fails with no_signal_message;
//  7. `estimate` with the pair's two channels, the rate and the engine (not once `stop` is set);
//  8. `key` with the pair's mono mix ((left + right) / 2) at the same rate (not once `stop`
//     is set: the run then fails with AUDIO_STOPPED).
// Every failure (audio layer, level, either engine) becomes an outcome with only `error` set.
AnalysisOutcome run_analysis(AudioBackend& backend, const AnalysisRequest& request, const TempoEstimate& estimate,
                             const KeyEstimator& key);
// The same with key_engine::estimate.
AnalysisOutcome run_analysis(AudioBackend& backend, const AnalysisRequest& request, const TempoEstimate& estimate);

// bpm_engine::estimate_tempo with the built-in estimator (estimate_bpm) as the fallback.
TempoEstimate default_tempo_estimate();

// "No usable signal on input 1-2 (-200.0 dB). Try Auto or another input.": the level in dB
// as 20 log10(max(level, 1e-10)) with one decimal.
std::string no_signal_message(const std::string& pair, double level);
// The level of no_signal_message in dB, as it shows it ("-200.0").
std::string no_signal_level_db(double level);
