#pragma once
// The Location field of the track form and the Add Vinyl page: where a record sits
// ("Shelf B / 3", "Crate 7"), free text of any length. Blanks around it are dropped, as
// in the other fields; everything else is stored as typed.

#include <QString>

inline QString read_location_field(const QString& text)
{
    return text.trimmed();
}

// The caption of the field (and of the details window's line), its hint, and the
// track form's question after a changed location, in English (the Hungarian table has
// them all).
inline constexpr const char* LOCATION_CAPTION = "Location";
inline constexpr const char* LOCATION_PLACEHOLDER = "Optional, e.g. Shelf B / 3 or Crate 7";
inline constexpr const char* LOCATION_QUESTION_ONE = "Also set this location for the other track of the record?";
inline constexpr const char* LOCATION_QUESTION = "Also set this location for the other %1 tracks of the record?";
