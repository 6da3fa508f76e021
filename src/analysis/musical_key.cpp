#include "analysis/musical_key.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace musical_key {

namespace {

int wrap12(int value)
{
    return ((value % 12) + 12) % 12;
}

// Tonic pitch class of each wheel position (index 0 = position 1), per side.
PitchClass minor_tonic_at(int position0)
{
    return wrap12(8 + 7 * position0);  // 1A = G#
}
PitchClass major_tonic_at(int position0)
{
    return wrap12(11 + 7 * position0);  // 1B = B
}

// The wheel position (0 ... 11) of a tonic: the inverse of the tonic_at functions
// (7 is its own inverse modulo 12).
int position_of(PitchClass tonic, Mode mode)
{
    const int first = mode == Mode::Minor ? 8 : 11;
    return wrap12(7 * (tonic - first));
}

constexpr std::array<const char*, 12> ENGLISH_MAJOR{"C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
constexpr std::array<const char*, 12> ENGLISH_MINOR{"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};
constexpr std::array<const char*, 12> HUNGARIAN_MAJOR{"C",   "Desz", "D",   "Esz", "E", "F",
                                                      "Fisz", "G",   "Asz", "A",   "B", "H"};
constexpr std::array<const char*, 12> HUNGARIAN_MINOR{"c",   "cisz", "d",    "esz", "e", "f",
                                                      "fisz", "g",   "gisz", "a",   "b", "h"};

// Hungarian note names as typed (lower case), with their pitch classes.
constexpr std::array<std::pair<std::string_view, int>, 21> HUNGARIAN_NOTES{{
    {"c", 0},     {"cisz", 1}, {"desz", 1}, {"d", 2},     {"disz", 3},  {"esz", 3}, {"e", 4},
    {"fesz", 4},  {"eisz", 5}, {"f", 5},    {"fisz", 6},  {"gesz", 6},  {"g", 7},   {"gisz", 8},
    {"asz", 8},   {"a", 9},    {"aisz", 10}, {"b", 10},   {"h", 11},    {"hisz", 0}, {"cesz", 11},
}};

constexpr std::array<int, 7> LETTER_PITCH{9, 11, 0, 2, 4, 5, 7};  // a ... g

// Lower-cased ASCII with spaces, hyphens and underscores removed; the sharp and flat signs
// become '#' and 'b', and u with acute becomes u. Any other byte outside ASCII is kept, so
// it can match nothing.
std::string normalised(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("\xC3\xBA") || rest.starts_with("\xC3\x9A")) {  // ú Ú
            out += 'u';
            ++i;
        } else if (rest.starts_with("\xE2\x99\xAF")) {  // sharp sign
            out += '#';
            i += 2;
        } else if (rest.starts_with("\xE2\x99\xAD")) {  // flat sign
            out += 'b';
            i += 2;
        } else if (c == ' ' || c == '\t' || c == '-' || c == '_') {
            continue;
        } else if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::optional<MusicalKey> parse_numbered(std::string_view s)
{
    std::size_t digits = 0;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 2 || s.size() != digits + 1)
        return std::nullopt;
    const int number = digits == 1 ? s[0] - '0' : (s[0] - '0') * 10 + (s[1] - '0');
    if (number < 1 || number > 12)
        return std::nullopt;
    switch (s[digits]) {
    case 'a':
        return MusicalKey::from_code(number - 1);
    case 'b':
        return MusicalKey::from_code(12 + number - 1);
    case 'm':  // Open Key 1m = wheel 8A
        return MusicalKey::from_code(wrap12(number - 1 + 7));
    case 'd':
        return MusicalKey::from_code(12 + wrap12(number - 1 + 7));
    default:
        return std::nullopt;
    }
}

std::optional<MusicalKey> parse_hungarian(std::string_view s)
{
    Mode mode;
    if (s.ends_with("moll"))
        mode = Mode::Minor;
    else if (s.ends_with("dur"))
        mode = Mode::Major;
    else
        return std::nullopt;
    const std::string_view stem = s.substr(0, s.size() - (mode == Mode::Minor ? 4 : 3));
    for (const auto& [note, pitch] : HUNGARIAN_NOTES)
        if (stem == note)
            return MusicalKey::from_tonic(pitch, mode);
    return std::nullopt;
}

std::optional<MusicalKey> parse_english(std::string_view s)
{
    if (s.empty() || s[0] < 'a' || s[0] > 'g')
        return std::nullopt;
    int pitch = LETTER_PITCH[static_cast<std::size_t>(s[0] - 'a')];
    std::string_view rest = s.substr(1);
    // Every mode word starts with 'm', so a 'b' after the letter is always a flat.
    if (!rest.empty() && (rest[0] == '#' || rest[0] == 'b')) {
        pitch += rest[0] == '#' ? 1 : -1;
        rest.remove_prefix(1);
    }
    if (rest.empty() || rest == "maj" || rest == "major")
        return MusicalKey::from_tonic(pitch, Mode::Major);
    if (rest == "m" || rest == "min" || rest == "minor")
        return MusicalKey::from_tonic(pitch, Mode::Minor);
    return std::nullopt;
}

}  // namespace

MusicalKey MusicalKey::from_code(int code)
{
    if (code < 0 || code > 23)
        throw std::out_of_range("key code outside 0 ... 23: " + std::to_string(code));
    return MusicalKey(code);
}

MusicalKey MusicalKey::from_tonic(PitchClass tonic, Mode mode)
{
    const int position = position_of(wrap12(tonic), mode);
    return MusicalKey(mode == Mode::Minor ? position : 12 + position);
}

PitchClass MusicalKey::tonic() const
{
    return is_minor() ? minor_tonic_at(code_) : major_tonic_at(code_ - 12);
}

int MusicalKey::open_key_number() const
{
    return wrap12(code_ % 12 - 7) + 1;
}

MusicalKey MusicalKey::transposed(int semitones) const
{
    return from_tonic(tonic() + semitones, mode());
}

MusicalKey MusicalKey::relative() const
{
    return MusicalKey(is_minor() ? code_ + 12 : code_ - 12);
}

MusicalKey MusicalKey::parallel() const
{
    return from_tonic(tonic(), is_minor() ? Mode::Major : Mode::Minor);
}

std::string name(MusicalKey key, Notation notation, Language language)
{
    const auto tonic = static_cast<std::size_t>(key.tonic());
    switch (notation) {
    case Notation::Wheel:
        return std::to_string(key.wheel_number()) + (key.is_minor() ? "A" : "B");
    case Notation::OpenKey:
        return std::to_string(key.open_key_number()) + (key.is_minor() ? "m" : "d");
    case Notation::Classical:
        break;
    }
    if (language == Language::Hungarian)
        return key.is_minor() ? std::string(HUNGARIAN_MINOR[tonic]) + "-moll"
                              : std::string(HUNGARIAN_MAJOR[tonic]) + "-d\xC3\xBAr";
    return key.is_minor() ? std::string(ENGLISH_MINOR[tonic]) + " minor" : std::string(ENGLISH_MAJOR[tonic]) + " major";
}

std::optional<MusicalKey> parse(std::string_view text)
{
    const std::string s = normalised(text);
    if (s.empty())
        return std::nullopt;
    if (s[0] >= '0' && s[0] <= '9')
        return parse_numbered(s);
    if (auto key = parse_hungarian(s))
        return key;
    return parse_english(s);
}

int wheel_order(MusicalKey key)
{
    return (key.wheel_number() - 1) * 2 + (key.is_minor() ? 0 : 1);
}

Relation relation(MusicalKey a, MusicalKey b)
{
    const int apart = std::abs(a.wheel_number() - b.wheel_number());
    const int distance = std::min(apart, 12 - apart);
    if (a.mode() == b.mode()) {
        if (distance == 0)
            return Relation::Same;
        if (distance == 1)
            return Relation::Step;
        if (distance == 2)
            return Relation::TwoSteps;
        return Relation::None;
    }
    if (distance == 0)
        return Relation::Relative;
    if (distance == 1)
        return Relation::RelativeStep;
    return Relation::None;
}

double mirex_score(MusicalKey estimate, MusicalKey truth)
{
    if (estimate == truth)
        return 1.0;
    if (estimate.mode() == truth.mode()) {
        const int up = wrap12(estimate.tonic() - truth.tonic());
        return up == 7 || up == 5 ? 0.5 : 0.0;
    }
    if (estimate == truth.relative())
        return 0.3;
    if (estimate == truth.parallel())
        return 0.2;
    return 0.0;
}

double pitch_semitones(double pitch_percent)
{
    return 12.0 * std::log2(1.0 + pitch_percent / 100.0);
}

AtZeroPitch at_zero_pitch(MusicalKey heard, double tuning_cents, double pitch_percent, std::optional<double> heard_bpm)
{
    if (!(pitch_percent >= MIN_PITCH && pitch_percent <= MAX_PITCH))
        throw std::out_of_range("pitch outside -16 ... +16 %");
    AtZeroPitch out{.bpm = std::nullopt, .key = heard};
    if (heard_bpm)
        out.bpm = *heard_bpm / (1.0 + pitch_percent / 100.0);
    out.semitones = tuning_cents / 100.0 - pitch_semitones(pitch_percent);
    const double nearest = std::floor(out.semitones + 0.5);  // a tie goes up
    const double fraction = out.semitones - nearest;         // -0.5 ... 0.5
    out.key = heard.transposed(static_cast<int>(nearest));
    out.tuning_cents = fraction * 100.0;
    out.near_half_semitone = std::abs(fraction) >= 0.5 - HALF_SEMITONE_MARGIN - 1e-12;
    return out;
}

}  // namespace musical_key
