/*
 * Judges whether a tempo is plausible for a genre by testing it against a typical and a wider
 * extended BPM range; outside both, it tries half and double the tempo. Lookups go through RANGES,
 * which joins the genres of BASE with the aliases of INHERIT. The tables are built once during
 * static initialisation, in the order they stand here, and are only read afterwards.
 */
#include "analysis/bpm_genres.h"

#include "analysis/pcm.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace bpm_genres {

namespace {

const char* const HIPHOP = "Hip-Hop & R&B";
const char* const FUNK = "Funk, Soul & Disco";
const char* const HOUSE = "House";
const char* const ELECTRONIC = "Electronic & Breaks";
const char* const REGGAE = "Reggae & Caribbean";
const char* const POP = "Pop & Dance";

// The four bounds go in pairs, typical first: House is typical from 118 to 130 and extended from
// 110 to 140.
Table<Range>::Entry base(const char* name, int typical_low, int typical_high, int extended_low,
                         int extended_high, const char* family)
{
    return {name, Range{{typical_low, typical_high}, {extended_low, extended_high}, family}};
}

Table<Range> build_ranges()
{
    std::vector<Table<Range>::Entry> entries(BASE.begin(), BASE.end());
    for (const auto& [alias, parent] : INHERIT) {
        // The parent is looked up in BASE, not in the growing list, so an alias of another alias
        // is not resolved and ends in the throw below.
        const Range* range = BASE.find(parent);
        // An alias may not repeat a name of BASE either. This runs during static initialisation,
        // where an exception ends the program before main starts, so a mistake in the table shows
        // at the first launch.
        if (range == nullptr || BASE.contains(alias))
            throw std::logic_error("genre alias table is inconsistent: " + alias);
        // The alias gets a full copy of the range, family included: "Tech House" carries the
        // bounds of "House".
        entries.emplace_back(alias, *range);
    }
    return Table<Range>(std::move(entries));
}

std::vector<std::string> build_families()
{
    // The set also drops duplicates, so each family appears once however many genres share it.
    std::set<std::string> names;  // std::string orders by character code
    for (const auto& entry : RANGES)
        names.insert(entry.second.family);
    return {names.begin(), names.end()};
}

bool within(double bpm, const std::pair<int, int>& range)
{
    // Both ends belong to the range, and the tempo is compared unrounded: 130.0 is within 118 to
    // 130, 130.04 is not.
    return range.first <= bpm && bpm <= range.second;
}

}  // namespace

// "R&B (80s–90s)" is written with an en dash; "Jackin' House" with a straight apostrophe.
const Table<Range> BASE({
    base("Old School Hip-Hop", 80, 105, 65, 120, HIPHOP),
    base("Boom Bap", 85, 100, 75, 115, HIPHOP),
    base("G-Funk", 80, 105, 70, 115, HIPHOP),
    base("New Jack Swing", 95, 120, 85, 135, HIPHOP),
    base("Funk", 95, 120, 75, 145, FUNK),
    base("Soul", 65, 110, 50, 145, FUNK),
    base("R&B (80s\u201390s)", 70, 110, 60, 135, HIPHOP),
    base("Disco", 108, 130, 90, 145, FUNK),
    base("Nu-Disco / Disco Edits", 110, 128, 100, 140, FUNK),
    base("House", 118, 130, 110, 140, HOUSE),
    base("Electro / Electro-Funk", 100, 125, 85, 145, ELECTRONIC),
    base("Reggae", 65, 90, 55, 110, REGGAE),
    base("Pop", 95, 130, 75, 160, POP),
    base("Funky House", 120, 130, 112, 138, HOUSE),
    base("Disco House", 118, 128, 110, 138, HOUSE),
    base("French House / French Touch", 118, 128, 110, 138, HOUSE),
    base("Soulful House", 118, 128, 108, 135, HOUSE),
    base("Jackin' House", 122, 130, 115, 138, HOUSE),
    base("Deep House", 118, 126, 108, 135, HOUSE),
    base("Classic / Chicago House", 118, 130, 110, 140, HOUSE),
    base("Acid House", 120, 130, 110, 140, HOUSE),
    base("Garage House", 120, 130, 110, 140, HOUSE),
    base("UK Garage", 128, 140, 120, 150, ELECTRONIC),
    base("Acid Jazz", 90, 120, 75, 145, FUNK),
    base("Jazz-Funk", 90, 120, 70, 145, FUNK),
    base("Boogie / 80s Boogie", 95, 120, 80, 135, FUNK),
    base("Italo Disco", 110, 130, 100, 145, FUNK),
    base("Dance-Pop", 110, 130, 95, 145, POP),
    base("Breakbeat", 110, 135, 95, 150, ELECTRONIC),
});

// The right-hand name must match a BASE name character for character, the en dash included, or
// build_ranges throws. A new alias therefore needs its parent in BASE first.
const Table<std::string> INHERIT({
    {"East Coast Hip-Hop", "Boom Bap"},
    {"West Coast Hip-Hop", "Old School Hip-Hop"},
    {"Jazz Rap", "Old School Hip-Hop"},
    {"Alternative Hip-Hop", "Old School Hip-Hop"},
    {"Lo-Fi Hip-Hop", "Old School Hip-Hop"},
    {"Golden Age Hip-Hop", "Old School Hip-Hop"},
    {"Conscious Hip-Hop", "Old School Hip-Hop"},
    {"Instrumental Hip-Hop", "Old School Hip-Hop"},
    {"P-Funk", "Funk"},
    {"Deep Funk", "Funk"},
    {"Rare Groove", "Funk"},
    {"Northern Soul", "Soul"},
    {"Philly Soul", "Soul"},
    {"Neo Soul", "Soul"},
    {"Contemporary R&B", "R&B (80s\u201390s)"},
    {"Quiet Storm", "R&B (80s\u201390s)"},
    {"Euro Disco", "Disco"},
    {"Space Disco", "Disco"},
    {"Post-Disco", "Disco"},
    {"Hi-NRG", "Disco"},
    {"Filter House", "French House / French Touch"},
    {"Vocal House", "Soulful House"},
    {"Tech House", "House"},
    {"Afro House", "House"},
    {"Progressive House", "House"},
    {"Minimal House", "House"},
    {"Tribal House", "House"},
    {"Downtempo", "Soul"},
    {"Trip-Hop", "Old School Hip-Hop"},
    {"Electro", "Electro / Electro-Funk"},
    {"Synthwave", "Electro / Electro-Funk"},
    {"Breaks", "Breakbeat"},
    {"Big Beat", "Breakbeat"},
    {"Dancehall", "Reggae"},
    {"Dub", "Reggae"},
    {"Lovers Rock", "Reggae"},
    {"Roots Reggae", "Reggae"},
});

// Must stay below BASE and INHERIT: objects in one source file are initialised from top to bottom,
// and build_ranges would otherwise read tables that do not exist yet.
const Table<Range> RANGES = build_ranges();

// Reads RANGES, so it has to follow it for the same reason.
const std::vector<std::string> FAMILIES = build_families();

std::vector<std::pair<const char*, double>> review_readings(std::string_view genre, double bpm)
{
    std::vector<std::pair<const char*, double>> readings;
    const Range* range = RANGES.find(genre);
    // An empty list covers an unlisted genre, a tempo of 0 or less, and a tempo that already fits
    // and needs no other reading.
    if (range == nullptr || bpm <= 0.0 || within(bpm, range->extended))
        return readings;
    // The labels are string literals, so the pointers handed back stay valid for the whole run.
    const std::pair<const char*, double> alternatives[] = {{"Half-time", bpm / 2.0}, {"Double-time", bpm * 2.0}};
    for (const auto& [label, value] : alternatives) {
        // Half-time can fit only a tempo above the range, double-time only one below it. For House
        // (110 to 140) a tempo of 62 gives 31, which is dropped, and 124, which is kept.
        if (within(value, range->extended))
            readings.emplace_back(label, value);
    }
    return readings;
}

Evaluation evaluate(std::string_view genre, std::optional<double> bpm)
{
    const Range* range = RANGES.find(genre);
    // The missing value is tested before it is dereferenced. No tempo, or one of 0 or less, gets
    // the same answer as an unlisted genre.
    if (range == nullptr || !bpm || *bpm <= 0.0)
        return {"unknown", "No genre restriction. Compare with the audio and exact recording."};
    const double tempo = *bpm;
    // The narrower range has to be tested first: the typical ranges lie inside the extended ones,
    // so in the reverse order nothing would be called typical.
    if (within(tempo, range->typical))
        return {"typical", "Within the typical DJ range. This does not prove the BPM is correct."};
    if (within(tempo, range->extended))
        return {"extended", "Outside typical range but plausible; verify the recording."};

    std::vector<std::string> readings;
    // The tempo is known to be outside the extended range here, so the list is empty only when
    // neither reading fits.
    for (const auto& [label, value] : review_readings(genre, tempo))
        readings.push_back(std::string(label) + ": " + format_tenth(value));
    std::string description = "Outside extended range: manual review recommended.";
    // House at 62 ends in "Possible interpretation: Double-time: 124.0."; House at 100 gives 50
    // and 200, neither fits, and the first sentence stands alone.
    if (!readings.empty()) {
        description += " Possible interpretation: ";
        for (std::size_t i = 0; i < readings.size(); ++i)
            description += (i > 0 ? "; " : "") + readings[i];
        description += ".";
    }
    return {"review", description};
}

}  // namespace bpm_genres
