#pragma once
// What a Key field of the track form or an Add Vinyl row holds: nothing (no key), a key
// typed in any notation ("8A", "Am", "A minor", "a-moll", "1m", "Bbm", "A#m", ...;
// musical_key::parse), or a text that names no key, which the form refuses.

#include <QString>

#include <optional>

struct KeyFieldValue {
    std::optional<int> key;  // 0 ... 23; none for an empty field
    bool refused = false;    // the text names no key
};

// Blanks around the text are ignored; an empty or all-blank field is no key.
KeyFieldValue read_key_field(const QString& text);

// The caption of the Key field and column, and the refusal, in English (the Hungarian
// table has both).
inline constexpr const char* KEY_CAPTION = "Key";
inline constexpr const char* KEY_REFUSED = "Key must be a musical key such as 8A, Am, A minor, a-moll or 1m, or empty.";
