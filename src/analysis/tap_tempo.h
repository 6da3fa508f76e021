#pragma once
// Tap tempo: the user presses a control with the beat, and the presses' times give
// the tempo. Widget-free; the caller hands in the time of each press.
//
// The rule:
// - A series starts with its first press. A press more than MAX_PAUSE after the one
//   before starts a new series, being its first press.
// - A press less than MIN_INTERVAL after the last counted press (faster than 300 BPM:
//   a bounce, a double click, a key held down) is dropped as if it had not happened.
//   The next press is measured from the last counted one, so a stray press leaves
//   neither a short interval nor a long one in the series and the reading holds.
// - From the fourth counted press of a series on, the tempo is 60 s divided by the
//   median of the last MAX_INTERVALS intervals (fewer while the series is shorter),
//   rounded to one decimal. The median lets one late or early press pass without
//   moving the reading.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

class TapTempo {
public:
    using Clock = std::chrono::steady_clock;
    using Time = Clock::time_point;

    static constexpr Clock::duration MAX_PAUSE = std::chrono::seconds(2);
    static constexpr Clock::duration MIN_INTERVAL = std::chrono::milliseconds(200);  // 60 s / 300
    static constexpr std::size_t MAX_INTERVALS = 8;
    static constexpr std::size_t MIN_PRESSES = 4;

    // Records a press at `time`; returns the tempo to show after it, or nothing while
    // the series has fewer than MIN_PRESSES counted presses.
    std::optional<double> press(Time time);
    // The tempo of the series so far, as press() last returned it.
    std::optional<double> tempo() const;
    // Forgets the series.
    void reset();
    // Counted presses of the current series.
    std::size_t presses() const { return presses_; }

private:
    std::optional<Time> last_;
    std::deque<Clock::duration> intervals_;  // the last MAX_INTERVALS, oldest first
    std::size_t presses_ = 0;
};
