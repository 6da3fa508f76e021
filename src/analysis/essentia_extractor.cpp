// Essentia's RhythmExtractor2013 in standard mode. Essentia is licensed under the
// AGPL-3.0 and optional: this file is compiled only when the library is found.

#include "analysis/essentia_extractor.h"

#include <essentia/algorithmfactory.h>
#include <essentia/essentia.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace bpm_engine {

namespace {

static_assert(std::is_same_v<essentia::Real, float>, "Essentia is expected to work in 32-bit floats");

const char* const EXTRACTOR_NAME = "RhythmExtractor2013";

std::mutex& essentia_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// Registers Essentia's algorithms the first time; afterwards only checks that the
// standard factory knows the extractor.
bool load_standard_algorithms()
{
    const std::lock_guard<std::mutex> lock(essentia_mutex());
    try {
        if (!essentia::isInitialized())
            essentia::init();
        const std::vector<std::string> names = essentia::standard::AlgorithmFactory::keys();
        return std::find(names.begin(), names.end(), EXTRACTOR_NAME) != names.end();
    } catch (const std::exception&) {
        return false;
    }
}

class EssentiaRhythmExtractor final : public RhythmExtractor {
public:
    RhythmAnalysis extract(const std::vector<float>& signal) override
    {
        // A fresh extractor for every analysis, discarded afterwards.
        std::unique_ptr<essentia::standard::Algorithm> extractor(essentia::standard::AlgorithmFactory::create(
            EXTRACTOR_NAME, "method", "multifeature", "minTempo", 55, "maxTempo", 210));

        essentia::Real bpm = 0.0f;
        essentia::Real confidence = 0.0f;
        std::vector<essentia::Real> ticks;
        std::vector<essentia::Real> estimates;
        std::vector<essentia::Real> bpm_intervals;
        extractor->input("signal").set(signal);
        extractor->output("bpm").set(bpm);
        extractor->output("ticks").set(ticks);
        extractor->output("confidence").set(confidence);
        extractor->output("estimates").set(estimates);
        extractor->output("bpmIntervals").set(bpm_intervals);
        extractor->compute();

        RhythmAnalysis analysis;
        analysis.bpm = bpm;
        analysis.ticks = std::move(ticks);
        analysis.confidence = confidence;
        return analysis;
    }
};

}  // namespace

std::unique_ptr<RhythmExtractor> make_essentia_extractor()
{
    if (!load_standard_algorithms())
        return nullptr;
    return std::make_unique<EssentiaRhythmExtractor>();
}

}  // namespace bpm_engine
