#pragma once
// Essentia's RhythmExtractor2013 behind the engine's extractor interface.
// Built only when Essentia was found at configure time (MORVEL_HAVE_ESSENTIA).

#include "analysis/bpm_engine.h"

#include <memory>

namespace bpm_engine {

// Loads Essentia's standard algorithm set (once per process) and returns an extractor,
// or null when the library cannot be loaded or lacks RhythmExtractor2013.
std::unique_ptr<RhythmExtractor> make_essentia_extractor();

}  // namespace bpm_engine
