/*
 * Turns press times into a tempo by keeping the recent gaps between counted presses and reading
 * their median.
 */
#include "analysis/tap_tempo.h"

#include <algorithm>
#include <cmath>
#include <vector>

std::optional<double> TapTempo::press(Time time)
{
    if (last_) {
        const Clock::duration gap = time - *last_;
        if (gap < MIN_INTERVAL)  // also a time before the last press
            return tempo();
        if (gap <= MAX_PAUSE) {
            intervals_.push_back(gap);
            if (intervals_.size() > MAX_INTERVALS)
                intervals_.pop_front();
            ++presses_;
            last_ = time;
            return tempo();
        }
    }
    // Reached by a first press or a gap above MAX_PAUSE; a gap of exactly MAX_PAUSE still
    // continues the series.
    intervals_.clear();
    presses_ = 1;
    last_ = time;
    return std::nullopt;
}

std::optional<double> TapTempo::tempo() const
{
    if (presses_ < MIN_PRESSES || intervals_.empty())
        return std::nullopt;
    std::vector<double> seconds;
    seconds.reserve(intervals_.size());
    for (const Clock::duration& d : intervals_)
        seconds.push_back(std::chrono::duration<double>(d).count());
    std::sort(seconds.begin(), seconds.end());
    const std::size_t n = seconds.size();
    const double median = n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2.0;
    // Stored gaps are at least MIN_INTERVAL, so the median is above zero; 0.47 s gives 1276.6,
    // rounded to 1277, hence 127.7 BPM.
    return std::round(600.0 / median) / 10.0;
}

void TapTempo::reset()
{
    last_.reset();
    intervals_.clear();
    presses_ = 0;
}
