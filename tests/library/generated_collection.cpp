/*
 * Fills a database with spec.tracks made-up tracks and, for a share of them, a linked release in
 * JSON padded to a wanted size. Artist and album pools are drawn first, so names repeat across
 * tracks; each track is then inserted, and its new row id keys the optional release row. One
 * generator seeded from spec.seed feeds the random choices, so adding, removing or moving a draw
 * changes the values after it. All rows go in within one transaction, through two reused
 * statements.
 */
#include "library/generated_collection.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <random>
#include <string>
#include <vector>

namespace {

const char* const SYLLABLES[] = {"ka", "lo", "mi", "ra", "zen", "tor", "vel", "do", "bo", "na", "ri", "mo",
                                 "sa", "ke", "lu", "xan", "dre", "fi", "gö", "szé", "ő", "é", "ma", "ty"};
// Phrases from this list enter the release JSON unescaped, so no word may hold a double quote or a
// backslash; the same goes for SYLLABLES. The % and _ in two entries are wildcards to SQL LIKE.
const char* const WORDS[] = {"night", "Dream", "LOVE", "city", "Groove", "deep", "Soul", "fire", "Moon", "Rhythm",
                             "body", "Light", "Dance", "heart", "Funk", "wave", "Jazz", "Dub", "Acid", "Bass",
                             "Tánc", "éjjel", "Öröm", "szív", "Zöld", "100%", "A_B", "Stay"};
const char* const TITLE_SUFFIXES[] = {"",          "",       "",       "",          " (Original Mix)", " (Remix)",
                                      " (REMIX)",  " remix", " (Dub)", " 12\" Version", " (12” Mix)",  " 12 Inch",
                                      " (Edit)",   " (Extended Mix)"};
const char* const GENRES[] = {"House",  "Techno",     "Disco",  "Pop & Dance", "Italo Disco", "Deep House",
                              "Funk",   "Soul",       "Electro", "Breakbeat",  "Drum & Bass", "Minimal",
                              "Hip Hop", "Jazz-Funk", "",        "Close"};
const char* const RPMS[] = {"33⅓", "45", ""};
const char* const NOTE_WORDS[] = {"great", "opener", "peak", "time", "warm", "crackle", "on", "side", "B",
                                  "mixes", "well", "with", "vocal", "0", "tempo", "drifts", "Recording ", "ö"};

std::string capitalise(std::string s)
{
    // Only a to z is raised. A name such as "őka" starts with a byte of a multi-byte UTF-8
    // character, which must stay as it is.
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

}  // namespace

void generate_collection(SQLite::Database& db, const GeneratedCollection& spec)
{
    std::mt19937 rng(spec.seed);
    // Gives 0 to n - 1. n must be above zero, which the minimum pool sizes below ensure for
    // artists and albums.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };

    auto name = [&](int syllables) {
        std::string s;
        for (int i = 0; i < syllables; ++i)
            s += SYLLABLES[pick(std::size(SYLLABLES))];
        return capitalise(s);
    };
    auto phrase = [&](int words) {
        std::string s;
        for (int i = 0; i < words; ++i) {
            if (i)
                s += ' ';
            s += WORDS[pick(std::size(WORDS))];
        }
        return s;
    };

    // A pool of artists, so that names repeat; some repeats differ in letter case only.
    std::vector<std::string> artists;
    // 1000 tracks give 25 base artists, about 40 tracks each; fewer than 360 tracks give the
    // minimum of 8.
    const int pool = std::max(8, spec.tracks / 40);
    for (int i = 0; i < pool; ++i) {
        std::string a = name(2 + pick(3)) + (chance(0.5) ? " " + name(2 + pick(2)) : "");
        artists.push_back(a);
        if (chance(0.2)) {
            std::string upper = a;
            for (char& c : upper)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
            artists.push_back(upper);
        }
    }
    std::vector<std::string> albums;
    for (int i = 0; i < std::max(4, spec.tracks / 8); ++i)
        albums.push_back(phrase(1 + pick(4)));

    std::string release_filler;
    SQLite::Transaction tx(db);
    SQLite::Statement insert(db,
                             "INSERT INTO tracks (artist, title, album, bpm, side, genre, rpm, notes)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    SQLite::Statement link(db,
                           "INSERT INTO discogs_track_metadata (track_id, release_id, release_json) VALUES (?, ?, ?)");
    for (int i = 0; i < spec.tracks; ++i) {
        const std::string artist = artists[pick(static_cast<int>(artists.size()))];
        std::string title = phrase(1 + pick(4)) + TITLE_SUFFIXES[pick(std::size(TITLE_SUFFIXES))];
        // Now and then the same title again, so that tempo and artist ties reach the title.
        if (chance(0.05))
            title = "Same Title";
        const std::string album = chance(0.1) ? "" : albums[pick(static_cast<int>(albums.size()))];
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        insert.reset();
        insert.clearBindings();
        insert.bind(1, artist);
        insert.bind(2, title);
        insert.bind(3, album);
        if (chance(0.06)) {
            insert.bind(4);  // no tempo
        } else {
            // Whole tempos run from 70 to 180. A decimals draw of 0 or 3 adds nothing, 1 adds
            // tenths and 2 adds quarters: 128 with three quarters becomes 128.75.
            double bpm = 70 + pick(111);
            const int decimals = pick(4);
            if (decimals == 1)
                bpm += pick(10) / 10.0;
            else if (decimals == 2)
                bpm += pick(4) * 0.25;
            insert.bind(4, bpm);
        }
        std::string side;
        side += static_cast<char>('A' + pick(4));
        side += std::to_string(1 + pick(6));
        insert.bind(5, chance(0.05) ? std::string() : side);
        insert.bind(6, GENRES[pick(std::size(GENRES))]);
        insert.bind(7, RPMS[pick(std::size(RPMS))]);
        std::string notes;
        if (chance(0.4)) {
            const int words = 2 + pick(18);
            for (int w = 0; w < words; ++w) {
                if (w)
                    notes += chance(0.05) ? '\n' : ' ';
                notes += NOTE_WORDS[pick(std::size(NOTE_WORDS))];
            }
        }
        insert.bind(8, notes);
        insert.exec();

        if (chance(spec.release_share)) {
            // Read before the release insert below, which changes the connection's last row id.
            const int64_t track_id = db.getLastInsertRowid();
            const int release_id = 100000 + pick(9000000);
            std::string json = "{\"id\": " + std::to_string(release_id) + ", \"title\": \"" + album +
                               "\", \"artists\": [{\"name\": \"" + artist + "\"}], \"tracklist\": [";
            int n = 0;
            // One entry with its separator takes under 150 bytes, so stopping 200 short leaves
            // room for the notes field and the closing characters. release_bytes must not be
            // negative, as the cast would make it a huge target.
            while (json.size() + 200 < static_cast<std::size_t>(spec.release_bytes)) {
                if (n)
                    json += ", ";
                json += "{\"position\": \"A" + std::to_string(++n) + "\", \"title\": \"" + phrase(3) +
                        "\", \"duration\": \"5:" + std::to_string(10 + pick(49)) +
                        "\", \"extraartists\": [{\"name\": \"" + name(3) + "\", \"role\": \"Remix\"}]}";
            }
            json += "], \"notes\": \"";
            // The 2 stands for the closing quote and brace, so the text ends at exactly
            // release_bytes bytes. If the fixed parts alone are longer, no filler is added and the
            // text exceeds that size.
            while (json.size() + 2 < static_cast<std::size_t>(spec.release_bytes))
                json += 'x';
            json += "\"}";
            link.reset();
            link.bind(1, track_id);
            link.bind(2, release_id);
            link.bind(3, json);
            link.exec();
        }
    }
    // Until this call the transaction's destructor rolls back, so an exception midway leaves no
    // partial collection.
    tx.commit();
}
