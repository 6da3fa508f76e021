#include "analysis/analysis_run.h"

#include "analysis/tempo_estimator.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

constexpr auto RUN_METER_WAIT = std::chrono::milliseconds(3000);
constexpr double FALLBACK_RATE = 11025.0;
// Linear level; by the formula in no_signal_level_db it equals -60 dB.
constexpr double USABLE_LEVEL = 0.001;

AnalysisOutcome failure(std::string message)
{
    AnalysisOutcome outcome;
    outcome.error = std::move(message);
    return outcome;
}

AnalysisOutcome analyse(AudioBackend& backend, const AnalysisRequest& request, const TempoEstimate& estimate,
                        const KeyEstimator& key)
{
    if (request.previous_meter && request.previous_meter->running())
        request.previous_meter->wait_for(RUN_METER_WAIT);

    const int channels = std::min(request.channels, 8);
    double rate = bpm_engine::capture_rate(request.engine);
    try {
        backend.check_input_settings(request.device, channels, rate);
    } catch (const AudioError&) {
        rate = FALLBACK_RATE;
    }

    const auto frames = static_cast<std::size_t>(std::max(0.0, std::floor(request.seconds * rate)));
    const std::vector<float> recording = backend.record(request.device, channels, rate, frames, request.stop);
    const std::vector<double> levels = pair_levels(recording, channels, request.pairs);

    std::size_t chosen = 0;
    if (request.choice == "Auto") {
        if (request.pairs.empty())
            return failure("This interface has no stereo input pair.");
        chosen = static_cast<std::size_t>(std::max_element(levels.begin(), levels.end()) - levels.begin());
    } else {
        const auto at = std::find_if(request.pairs.begin(), request.pairs.end(),
                                     [&](const auto& pair) { return pair.first == request.choice; });
        if (at == request.pairs.end() || at->second.second > channels)
            return failure("Input pair " + request.choice +
                           " is unavailable on this device. Choose Auto or an available pair.");
        chosen = static_cast<std::size_t>(at - request.pairs.begin());
    }
    const auto& [deck, columns] = request.pairs[chosen];
    if (!(levels[chosen] >= USABLE_LEVEL)) {
        AnalysisOutcome quiet = failure(no_signal_message(deck, levels[chosen]));
        quiet.no_signal = AnalysisOutcome::NoSignal{deck, no_signal_level_db(levels[chosen])};
        return quiet;
    }

    // The pair's two channels, rows of two.
    const auto width = static_cast<std::size_t>(channels);
    const std::size_t recorded = recording.size() / width;
    std::vector<float> stereo(recorded * 2);
    const auto first = static_cast<std::size_t>(columns.first);
    for (std::size_t f = 0; f < recorded; ++f) {
        stereo[2 * f] = recording[f * width + first];
        stereo[2 * f + 1] = recording[f * width + first + 1];
    }
    if (request.stop && request.stop->load(std::memory_order_acquire))
        return failure(AUDIO_STOPPED);
    const bpm_engine::TempoResult result = estimate(PcmView(stereo, 2), static_cast<int>(rate), request.engine);

    // The key from the same pair, mixed to one channel; the engine brings it to its own rate.
    std::vector<float> mono(recorded);
    for (std::size_t f = 0; f < recorded; ++f)
        mono[f] = 0.5f * (stereo[2 * f] + stereo[2 * f + 1]);
    std::vector<float>().swap(stereo);
    if (request.stop && request.stop->load(std::memory_order_acquire))
        return failure(AUDIO_STOPPED);
    key_engine::KeyEstimate measured_key = key(mono, static_cast<int>(rate));

    AnalysisOutcome outcome;
    outcome.value = result.bpm();
    outcome.deck = deck;
    outcome.details = result;
    outcome.key = std::move(measured_key);
    outcome.pitch_percent = request.pitch_percent;
    return outcome;
}

}  // namespace

AnalysisOutcome run_analysis(AudioBackend& backend, const AnalysisRequest& request, const TempoEstimate& estimate,
                             const KeyEstimator& key)
{
    try {
        return analyse(backend, request, estimate, key);
    } catch (const std::exception& e) {
        return failure(e.what());
    } catch (...) {
        return failure("Unknown analysis failure");
    }
}

AnalysisOutcome run_analysis(AudioBackend& backend, const AnalysisRequest& request, const TempoEstimate& estimate)
{
    return run_analysis(backend, request, estimate, [](std::span<const float> mono, int sample_rate) {
        return key_engine::estimate(mono, sample_rate);
    });
}

TempoEstimate default_tempo_estimate()
{
    return [](PcmView stereo, int sample_rate, const std::string& engine) {
        return bpm_engine::estimate_tempo(stereo, sample_rate, estimate_bpm, engine);
    };
}

std::string no_signal_level_db(double level)
{
    // The floor keeps log10 away from zero, so complete silence gives -200 dB instead of minus
    // infinity; a level of 0.1 gives -20 dB.
    return format_tenth(20.0 * std::log10(std::max(level, 1e-10)));
}

std::string no_signal_message(const std::string& pair, double level)
{
    return "No usable signal on input " + pair + " (" + no_signal_level_db(level) + " dB). Try Auto or another input.";
}
