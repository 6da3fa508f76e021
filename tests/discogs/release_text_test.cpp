// The release summary and the stored form of a release, on real Discogs documents.

#include "discogs/release_text.h"
#include "discogs/discogs_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using Json = nlohmann::ordered_json;

// Turns parsed releases into two kinds of text and compares them exactly. discogs_details_text
// gives a fixed set of labelled lines for reading, with a default wherever a member is missing;
// release_json gives one line of JSON that can be parsed and written again without changing a
// byte. The inputs are stored documents for the usual case and small inline ones for gaps and odd
// values. Members must keep their document order, which is why ordered_json is used throughout.
TEST(DiscogsDetailsText, SummarisesARealRelease)
{
    EXPECT_EQ(discogs_details_text(fixture("release_1.json")),
              "DISCOGS RELEASE INFORMATION\n"
              "Release ID: 1\n"
              "Title: Stockholm\n"
              "Artist(s): The Persuader\n"
              "Year: 1999\n"
              "Released: 1999-03-00\n"
              "Country: Sweden\n"
              "Label / catalog number: Svek (SK032)\n"
              "Format: 2\u00d7 Vinyl: 12\", 33 \u2153 RPM\n"
              "Genres: Electronic\n"
              "Styles: Deep House\n"
              "Barcode / matrix / identifiers: Matrix / Runout: MPO SK 032 A1 (A-Side Runout); "
              "Matrix / Runout: MPO SK 032 B1 (B-Side Runout); Matrix / Runout: MPO SK 032 C1 (C-Side Runout); "
              "Matrix / Runout: MPO SK 032 D1 (D-Side Runout); "
              "Matrix / Runout: G PHRUPMASTERGENERAL T27 LONDON (Only On A-Side Runout)\n"
              "Master ID: 1660109\n"
              "URL: https://www.discogs.com/The-Persuader-Stockholm/release/1\n"
              "Notes: The song titles are the names of six of Stockholm's 82 districts.\n\n"
              "Title on label: - Stockholm -\n\nRecorded at the Globe Studio, Stockholm\n\nFAX: +46 8 679 64 53");
}

TEST(DiscogsDetailsText, AbsentMembersPrintAnEmDash)
{
    // A real release without master_id, notes and identifiers.
    const std::string text = discogs_details_text(fixture("release_10507194.json"));
    EXPECT_NE(text.find("\nMaster ID: \u2014\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nBarcode / matrix / identifiers: \u2014\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nStyles: Techno, Abstract\n"), std::string::npos) << text;
    // Notes come last and the text has no closing newline, so everything behind the last newline
    // is the whole Notes line.
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "Notes: \u2014");

    // Without labels, formats, identifiers, genres, styles and notes.
    const Json bare = Json::parse(R"({"id": 7, "title": "Bare", "artists": [{"name": "A"}, {"name": ""}, {"id": 3}],
        "year": 2001, "released": "", "country": "UK", "master_id": 70, "uri": "https://www.discogs.com/release/7"})");
    // An empty "released" prints as empty, while an absent member prints a dash. Artists with an
    // empty or missing name are left out, so just "A" remains of the three.
    EXPECT_EQ(discogs_details_text(bare),
              "DISCOGS RELEASE INFORMATION\nRelease ID: 7\nTitle: Bare\nArtist(s): A\nYear: 2001\nReleased: \n"
              "Country: UK\nLabel / catalog number: \u2014\nFormat: \u2014\nGenres: \u2014\nStyles: \u2014\n"
              "Barcode / matrix / identifiers: \u2014\nMaster ID: 70\nURL: https://www.discogs.com/release/7\n"
              "Notes: \u2014");

    // Nothing at all, or not even an object: fifteen lines all the same.
    for (const Json& empty : {Json::object(), Json::array(), Json(nullptr)}) {
        const std::string t = discogs_details_text(empty);
        // Fifteen lines are joined by fourteen newlines, with none at the end.
        EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 14);
        EXPECT_NE(t.find("Release ID: \u2014\nTitle: \u2014\nArtist(s): \u2014"), std::string::npos) << t;
    }
}

TEST(DiscogsDetailsText, EntriesWithMissingPartsUseTheirDefaults)
{
    const Json data = Json::parse(R"({
        "labels": [{"name": "Svek"}, {"catno": "X1"}],
        "formats": [{"qty": "2", "name": "Vinyl", "descriptions": ["LP", "Album"]}, {"name": "CD"}],
        "identifiers": [{"type": "Barcode", "value": "123", "description": ""}, {"value": "B1", "description": "side B"}],
        "genres": ["Electronic", "Rock"], "notes": ""})");
    // A label without catno shows "?", one without a name shows nothing, which leaves the two
    // blanks in ",  (X1)". A format without qty counts as 1, an empty description drops its
    // brackets, and empty notes print a dash, unlike an empty release date.
    const std::string text = discogs_details_text(data);
    EXPECT_NE(text.find("\nLabel / catalog number: Svek (?),  (X1)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nFormat: 2\u00d7 Vinyl: LP, Album; 1\u00d7 CD: \n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nBarcode / matrix / identifiers: Barcode: 123; : B1 (side B)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nGenres: Electronic, Rock\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nNotes: \u2014"), std::string::npos) << text;
}

TEST(ReleaseJson, StoredFormMatchesTheReferenceWriterByteForByte)
{
    // The .stored.json files were written by Python's json.dumps(ensure_ascii=False).
    for (const char* id : {"1", "249504", "8604223", "10507194"}) {
        const Json release = fixture(std::string("release_") + id + ".json");
        const std::string stored = release_json(release);
        // Compared with the raw file text: parsing the stored file first would hide differences in
        // spacing and escapes.
        EXPECT_EQ(stored, fixture_text(std::string("release_") + id + ".stored.json")) << id;
        // Written, read back and written again: the same bytes, members in the same order.
        const Json reread = Json::parse(stored);
        EXPECT_EQ(release_json(reread), stored) << id;
        // "id" stays in front because ordered_json keeps insertion order; the default
        // nlohmann::json would sort the keys.
        EXPECT_EQ(reread.begin().key(), "id") << id;
        EXPECT_EQ(stored.find('\n'), std::string::npos) << id;
    }
    // An escaped character in the document is stored as itself.
    const std::string holovr = release_json(fixture("release_10507194.json"));
    EXPECT_NE(holovr.find("\u30c4"), std::string::npos);
    // The doubled backslash makes this the six-character escape sequence, while the line above
    // looks for the character itself.
    EXPECT_EQ(holovr.find("\\u30c4"), std::string::npos);
}

TEST(ReleaseJson, SeparatorsEscapesAndEmptyContainers)
{
    const Json value = Json::parse(R"({"b": [1, 2.5, -0.0, true, null], "a": {}, "c": [], "d": "q\"\\\n\t\u0001/é"})");
    // A blank follows each comma and colon, which dump() without arguments would not write. -0.0
    // keeps its sign, the control character U+0001 must be escaped, and the slash and é stay as
    // they are.
    EXPECT_EQ(release_json(value),
              "{\"b\": [1, 2.5, -0.0, true, null], \"a\": {}, \"c\": [], \"d\": \"q\\\"\\\\\\n\\t\\u0001/\u00e9\"}");
}
