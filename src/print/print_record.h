#pragma once
// One record as it goes to paper: texts ready to print, in the order they are shown.
// The pages that print gather them (app/print_records.h) in the user's language and
// key notation; the documents only lay them out.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace print {

struct PrintTrack {
    QString position;  // the side and place on it: "A1", "B2"; may be empty
    QString title;
    QString tempo;     // "128", "124.5"; empty when not known
    QString key;       // in the chosen notation; empty when not known
    QString speed;     // "33⅓", "45"; empty when not known
};

struct PrintRecord {
    QString artist;
    QString album;
    QString location;        // where it sits; empty when not told
    bool mixed_locations = false;
    std::optional<std::int64_t> release_id;  // the Discogs release, when linked
    std::vector<PrintTrack> tracks;           // in position order
};

} // namespace print
