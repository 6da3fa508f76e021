#pragma once
// The clock of the "Tap" tempo controls in a test: each press reads the time the test
// set last, in milliseconds from an arbitrary start.

#include "analysis/tap_tempo.h"

#include <chrono>
#include <functional>
#include <memory>

class TapClock {
public:
    void at(int ms) { *now_ = TapTempo::Time{} + std::chrono::hours(1) + std::chrono::milliseconds(ms); }
    std::function<TapTempo::Time()> function() const
    {
        return [now = now_] { return *now; };
    }

private:
    std::shared_ptr<TapTempo::Time> now_ = std::make_shared<TapTempo::Time>();
};
