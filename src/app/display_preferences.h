#pragma once
// The display choices beside the language and the theme: the notation musical keys are
// shown in and the library's optional columns. They live in a file of their own,
// "display.json" beside "settings.json", so that the preferences file keeps exactly its
// two members:
//   {"key_notation": "classical" | "open_key" | "wheel", "library_key_column": true | false}
// Each member is judged on its own; a missing, unreadable, oversized or foreign file
// gives the defaults (classical, the Key column hidden).

#include "analysis/musical_key.h"

#include <filesystem>
#include <optional>
#include <string_view>

struct DisplayPreferences {
    musical_key::Notation key_notation = musical_key::Notation::Classical;
    bool library_key_column = false;

    bool operator==(const DisplayPreferences&) const = default;
};

DisplayPreferences load_display_preferences(const std::filesystem::path& path);

// Writes the file through "display.json.tmp" and one rename; creates the directory when
// missing. Throws std::runtime_error with the file system's message on failure.
void save_display_preferences(const std::filesystem::path& path, const DisplayPreferences& preferences);

// "classical", "open_key", "wheel" and back; nullopt for any other name.
const char* notation_id(musical_key::Notation notation);
std::optional<musical_key::Notation> notation_from_id(std::string_view id);
