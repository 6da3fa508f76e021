#pragma once
// A musical key (12 tonics x major/minor), its names in three notations, parsing of typed
// keys, the key wheel's order and relations, and the pitch rule that takes a reading made
// with the turntable's pitch fader off zero back to the record's own key and tempo.
// Pure; no widgets, no state.
//
// Encoding (MusicalKey::code, 0 ... 23), by the key wheel: the wheel has twelve positions,
// each a perfect fifth from the next, with a minor key ("A" side) and its relative major
// ("B" side) at each:
//   code 0 ... 11   minor, wheel position code + 1      (0 = 1A = G# minor, 7 = 8A = A minor)
//   code 12 ... 23  major, wheel position code - 11     (12 = 1B = B major, 19 = 8B = C major)
// Open Key numbers the same circle starting from C major / A minor: wheel position 8 is
// Open Key 1 ("1d" major, "1m" minor).

#include <optional>
#include <string>
#include <string_view>

namespace musical_key {

enum class Mode { Minor, Major };

// A pitch class: 0 = C, 1 = C#/Db, ..., 9 = A, 11 = B.
using PitchClass = int;

class MusicalKey {
public:
    // Throws std::out_of_range unless 0 <= code <= 23.
    static MusicalKey from_code(int code);
    // `tonic` is taken modulo 12 (negative values included).
    static MusicalKey from_tonic(PitchClass tonic, Mode mode);

    int code() const { return code_; }
    Mode mode() const { return code_ < 12 ? Mode::Minor : Mode::Major; }
    bool is_minor() const { return mode() == Mode::Minor; }
    PitchClass tonic() const;
    int wheel_number() const { return code_ % 12 + 1; }  // 1 ... 12
    int open_key_number() const;                          // 1 ... 12

    // The same mode, `semitones` higher (negative: lower), wrapping round the octave.
    MusicalKey transposed(int semitones) const;
    // The key sharing this key's notes in the other mode (A minor <-> C major).
    MusicalKey relative() const;
    // The same tonic in the other mode (A minor <-> A major).
    MusicalKey parallel() const;

    bool operator==(const MusicalKey&) const = default;

private:
    explicit MusicalKey(int code) : code_(code) {}
    int code_;
};

enum class Notation { Classical, OpenKey, Wheel };
enum class Language { English, Hungarian };

// The key's name:
//   Classical, English    "A minor", "F# major", "Bb minor", "Db major"
//   Classical, Hungarian  "a-moll", "Fisz-dúr", "b-moll" (B-flat), "h-moll" (B), "Desz-dúr"
//   OpenKey               "1m", "1d" (the same in both languages)
//   Wheel                 "8A", "8B" (the same in both languages)
// Spellings: majors C Db D Eb E F F# G Ab A Bb B; minors C C# D Eb E F F# G G# A Bb B.
std::string name(MusicalKey key, Notation notation = Notation::Classical, Language language = Language::English);

// A typed key in any notation, case and spaces forgiven:
//   wheel "8A", "8 b", "08a"; Open Key "1m", "12d";
//   English "A", "Am", "A min", "A minor", "Amaj", "A major", "Bbm", "A#m", "F# major"
//     (a plain tonic is major; "b" and "#" as well as the signs for flat and sharp);
//   Hungarian "a-moll", "C-dúr" (also "C-dur", "c dúr"), "fisz-moll", "Esz-dúr", "b-moll"
//     (B-flat), "h-moll" (B); the Hungarian names are read only with "moll" or "dúr".
// Anything else (empty, "13A", "0B", "8C", "H", "Cm7", "A minorx", ...) is refused: nullopt.
std::optional<MusicalKey> parse(std::string_view text);

// The position of `key` in the key wheel's sort order: 1A, 1B, 2A, 2B, ..., 12A, 12B
// (0 ... 23).
int wheel_order(MusicalKey key);

// How two keys sit on the key wheel, from the nearest mix to the farthest that a mix
// finder considers; None for every other pair. Symmetric.
enum class Relation {
    Same,              // 8A and 8A
    Step,              // one position either way, same side: 8A and 7A or 9A
    Relative,          // same position, other side: 8A and 8B
    RelativeStep,      // one position either way, other side: 8A and 7B or 9B
    TwoSteps,          // two positions either way, same side: 8A and 6A or 10A
    None,
};
Relation relation(MusicalKey a, MusicalKey b);

// The score of an estimate against the true key by the MIREX rule: the same key 1, a
// perfect fifth away in the same mode (either direction) 0.5, the relative key 0.3, the
// parallel key 0.2, anything else 0.
double mirex_score(MusicalKey estimate, MusicalKey truth);

// --- The pitch rule --------------------------------------------------------------------

inline constexpr double MIN_PITCH = -16.0;  // percent
inline constexpr double MAX_PITCH = 16.0;
// A key at 0 % is flagged as uncertain when the shift lands this close (in semitones) to
// half a semitone, where the rounding could go either way.
inline constexpr double HALF_SEMITONE_MARGIN = 0.15;

// A reading made with the pitch fader at `pitch_percent`, taken back to 0 %.
struct AtZeroPitch {
    std::optional<double> bpm;   // tempo / (1 + p / 100); absent when no tempo was given
    MusicalKey key;              // the key at 0 %, rounded to the nearest key
    double tuning_cents = 0.0;   // what is left after rounding, -50 ... +50 cents off A440
    double semitones = 0.0;      // the shift applied: -12 log2(1 + p / 100) + tuning / 100
    bool near_half_semitone = false;  // the shift's fraction within the margin of 0.5
};

// The semitones a record sounds higher at `pitch_percent` than at 0 %: 12 log2(1 + p / 100).
double pitch_semitones(double pitch_percent);

// `heard` (with the tuning the engine measured, in cents off A440) and optionally the tempo
// as heard at `pitch_percent` (MIN_PITCH ... MAX_PITCH, else std::out_of_range), taken to
// 0 %: the key shifted down by pitch_semitones together with the tuning, and rounded.
AtZeroPitch at_zero_pitch(MusicalKey heard, double tuning_cents, double pitch_percent,
                          std::optional<double> heard_bpm = std::nullopt);

}  // namespace musical_key
