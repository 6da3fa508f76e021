#pragma once
// A track made by hand for a test: artist, title and tempo, every other field empty.

#include "store/track_store.h"

#include <optional>

inline Track make_track(const char* artist, const char* title, std::optional<double> bpm = std::nullopt)
{
    Track t;
    t.artist = QString::fromUtf8(artist);
    t.title = QString::fromUtf8(title);
    t.bpm = bpm;
    return t;
}
