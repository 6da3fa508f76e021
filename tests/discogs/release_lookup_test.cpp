// Finding a release: the input rules, the pressing list rows and what a release puts
// into the album form, on real Discogs documents; the lookup requests against a real
// TLS server that answers for the API host.

#include "discogs/release_lookup.h"
#include "support/tls_server.h"
#include "discogs/discogs_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using Kind = ReleaseInput::Kind;

namespace {

// Follows a release from pasted text to the album form: text is classified or reduced to barcode
// digits, a search gives list rows, a row's id loads the release, and artist, album, genre, speed
// and tracks are read from it. The first groups of tests call these functions directly on JSON and
// need no server. The request tests share a fixture whose session leads the API host name to a
// local server, and they judge the code by the targets that server recorded. Answers must
// therefore be registered before the call under test, and a request count taken just before the
// step it measures.
const std::string SITE_DOMAIN = "discogs.com";

// Lets a failed comparison print a readable kind instead of whatever gtest shows for an enum
// without a printer. Each name is distinct, so comparing the strings is as strict as comparing the
// kinds.
std::string kind_name(Kind kind)
{
    switch (kind) {
    case Kind::ReleaseId:
        return "ReleaseId";
    case Kind::CatalogNumber:
        return "CatalogNumber";
    case Kind::NotARelease:
        return "NotARelease";
    }
    // Reached just by a value outside the cases above. With no default case in the switch, a
    // compiler can warn when a kind is added but not named here.
    return "?";
}

// Code points of UTF-8 text.
size_t chars(const std::string& text)
{
    // Adds one for each byte that is not a UTF-8 continuation byte (10xxxxxx). "⅓" is E2 85 93: E2
    // masks to C0 and counts, 85 and 93 mask to 80 and do not, so n grows by 1.
    size_t n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The character offsets of the " | " separators of a row.
std::vector<size_t> separator_columns(const std::string& row)
{
    // find() gives byte positions, so each hit is converted by counting the characters before it.
    // In "Österreich | x" the separator sits at byte 11 but is reported as 10, because Ö takes two
    // bytes.
    std::vector<size_t> out;
    for (size_t at = row.find(" | "); at != std::string::npos; at = row.find(" | ", at + 1))
        out.push_back(chars(row.substr(0, at)));
    return out;
}

}  // namespace

// ---- Input rules ----------------------------------------------------------------

TEST(ClassifyReleaseInput, DigitsAndReleaseUrlsGiveIdsOtherSiteAddressesAreRefused)
{
    // The id must still be found behind a segment of 200000 characters; a matcher that recurses
    // once per character could run out of stack on such input.
    const std::string long_path = "https://www.discogs.com/" + std::string(200000, 'a') + "/release/1";
    struct Case {
        std::string input;
        Kind kind;
        // The digits as typed, leading zeros included: 0123 stays 0123 and is not turned into a
        // number. Empty for the other kinds, so the 96559 of a master address must not come out as
        // a release id.
        std::string id;
    } cases[] = {
        // Digits only: always an ID, never a catalog number.
        {"249504", Kind::ReleaseId, "249504"},
        {" \t0123\n", Kind::ReleaseId, "0123"},
        {"\u00a0249504\u3000", Kind::ReleaseId, "249504"},  // pasted with Unicode spaces
        {"12 34", Kind::CatalogNumber, ""},
        {"\xef\xbc\x91\xef\xbc\x92", Kind::CatalogNumber, ""},  // full-width digits
        {"-5", Kind::CatalogNumber, ""},
        // Release URLs: no segment or one segment before "release/".
        {"https://www.discogs.com/release/249504-Rick-Astley-Never-Gonna-Give-You-Up", Kind::ReleaseId, "249504"},
        {"https://www.discogs.com/ja/release/249504", Kind::ReleaseId, "249504"},
        {"https://www.discogs.com/Rick-Astley-Never-Gonna-Give-You-Up/release/249504", Kind::ReleaseId, "249504"},
        {"HTTPS://WWW.DISCOGS.COM/RELEASE/249504", Kind::ReleaseId, "249504"},
        {"discogs.com/release/7?ev=rr#images", Kind::ReleaseId, "7"},
        {long_path, Kind::ReleaseId, "1"},  // one very long segment
        {"  https://www.discogs.com/release/42  ", Kind::ReleaseId, "42"},
        // The first match counts, also after an address that does not match.
        {"https://www.discogs.com/master/96559 https://www.discogs.com/release/11", Kind::ReleaseId, "11"},
        {"https://www.discogs.com/release/11 https://www.discogs.com/release/22", Kind::ReleaseId, "11"},
        // Site addresses that name no release.
        {"https://www.discogs.com/master/96559-Rick-Astley-Never-Gonna-Give-You-Up", Kind::NotARelease, ""},
        {"https://www.discogs.com/search/?q=PB+41447&type=all", Kind::NotARelease, ""},
        {"https://www.discogs.com/ja/Rick-Astley/release/249504", Kind::NotARelease, ""},  // two segments
        {"https://www.discogs.com//release/249504", Kind::NotARelease, ""},
        {"https://www.discogs.com/release/", Kind::NotARelease, ""},
        {"https://www.discogs.com/release/abc", Kind::NotARelease, ""},
        {"https://api.discogs.com/releases/249504", Kind::NotARelease, ""},
        {"DisCogs.Com", Kind::NotARelease, ""},
        // Anything else is a catalog number; the domain's dot is no wildcard.
        {"https://example.com/release/249504", Kind::CatalogNumber, ""},
        {"discogsXcom/release/249504", Kind::CatalogNumber, ""},
        {"  YRT 21 ", Kind::CatalogNumber, ""},
        {"   ", Kind::CatalogNumber, ""},
    };
    for (const auto& c : cases) {
        const ReleaseInput r = classify_release_input(c.input, SITE_DOMAIN);
        // A failure on long_path would otherwise print more than 200000 characters. Just the
        // message is cut; the comparison uses the whole input.
        const std::string shown = c.input.substr(0, 100);
        EXPECT_EQ(kind_name(r.kind), kind_name(c.kind)) << shown;
        EXPECT_EQ(r.release_id, c.id) << shown;
    }

    // The text is the trimmed input, whatever the kind.
    EXPECT_EQ(classify_release_input("  YRT 21 ", SITE_DOMAIN).text, "YRT 21");
    // White space alone trims to an empty text, and such input still classifies as a catalog
    // number, so the kind by itself does not tell a caller that there is something to search for.
    EXPECT_EQ(classify_release_input("\t", SITE_DOMAIN).text, "");
    EXPECT_EQ(classify_release_input(" https://www.discogs.com/master/1\n", SITE_DOMAIN).text,
              "https://www.discogs.com/master/1");
    // The domain is a setting.
    EXPECT_EQ(classify_release_input("https://www.discogs.com/release/1", "example.org").kind, Kind::CatalogNumber);
    // Letter case of the configured domain does not matter and a subdomain may stand before it:
    // "Example.ORG" matches records.example.org, "de" is the one segment allowed before
    // "release/", and 5 is the id.
    EXPECT_EQ(classify_release_input("https://records.example.org/de/release/5", "Example.ORG").release_id, "5");
}

// White space and hyphens are dropped first, then the rest must be ASCII digits of an accepted
// length. "0-12345-67890-5" leaves 012345678905, twelve digits with the leading zero kept. Length
// is counted after the removal, so "--------" has no digits left and is refused although it is
// eight characters long.
TEST(NormalizeBarcode, KeepsEightTwelveThirteenOrFourteenDigits)
{
    struct Case {
        const char* input;
        // nullopt stands for refused input. The check digit plays no part in that: 12345678901234
        // is accepted although the GTIN rule would give 1 as its last digit.
        std::optional<std::string> digits;
    } cases[] = {
        {"12345670", "12345670"},
        {"0-12345-67890-5", "012345678905"},
        {" 5 012345 678900\n", "5012345678900"},
        {"4006381\u00a0333931", "4006381333931"},
        {"1234-5678 9012-34", "12345678901234"},
        {"1234567", std::nullopt},
        {"123456789", std::nullopt},
        {"12345678901", std::nullopt},
        {"123456789012345", std::nullopt},
        {"400638133393X", std::nullopt},
        {"+4006381333931", std::nullopt},
        {"4006381.333931", std::nullopt},
        {"\xef\xbc\x94\xef\xbc\x90\xef\xbc\x90\xef\xbc\x96\xef\xbc\x93\xef\xbc\x98\xef\xbc\x91\xef\xbc\x90",
         std::nullopt},  // eight full-width digits
        {"--------", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalize_barcode(c.input), c.digits) << c.input;
}

TEST(CompactCatalogNumber, RemovesEveryWhiteSpaceOnly)
{
    EXPECT_EQ(compact_catalog_number("YRT 21"), "YRT21");
    EXPECT_EQ(compact_catalog_number(" S K\t0 3\n2 "), "SK032");
    // U+00A0 is the two bytes C2 A0 in UTF-8, and both have to go; removing one of them would
    // leave broken text in the search.
    EXPECT_EQ(compact_catalog_number("SK\u00a0032"), "SK032");
    EXPECT_EQ(compact_catalog_number("APW-2"), "APW-2");
    // Å is C3 85 in UTF-8, and 85 on its own is a white-space code in Latin-1. Testing single
    // bytes for white space could tear the letter apart, so the removal has to work on whole
    // characters.
    EXPECT_EQ(compact_catalog_number("ÅÄ 1"), "ÅÄ1");
}

// ---- Pressing list ------------------------------------------------------------------

TEST(PressingRow, RealSearchResultsLineUp)
{
    const Json search = fixture("search_2.json");
    // Catalog number, year, country and title are padded to 16, 5, 12 and 38 characters; label and
    // format are cut at 18 and 22 but not padded. The label of the last two rows ends in a blank
    // because the cut at 18 fell just behind the 17 characters of "Goat Moon Worship".
    const std::vector<std::string> expected = {
        "none             | 1995  | Germany      | Moonblood - The Winter Falls Over The  | Gospel Of The Witc | "
        "Cassette, Limited Edit",
        // The format list holds "⅓": 22 characters, not 22 bytes.
        "WW 009           | 2003  | Germany      | Isenheim / Uruk-Hai (2) - Isenheim / U | Westwall Productio | "
        "Vinyl, 7\", 33 ⅓ RPM, L",
        // No year, empty country.
        "GMWR 66602       | ?     |              | Moonblood - Kingdom Under Funeral Skie | Goat Moon Worship  | "
        "CD, Unofficial Release",
        "GMW 005          | 2006  |              | Moonblood - Howls Under The Black Sky  | Goat Moon Worship  | "
        "CD, Compilation, Limit",
    };
    // Has to be an ASSERT: with fewer results than expected rows, the loop below would index past
    // the end of a const JSON array, which nlohmann leaves undefined.
    ASSERT_EQ(search["results"].size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(pressing_row(search["results"][i]), expected[i]);

    // The cut can fall right behind a list separator: "Vinyl, 12", 33 ⅓ RPM" has 20 characters, so
    // the 22 allowed also take in the next comma and blank.
    EXPECT_EQ(pressing_row(fixture("search_3.json")["results"][2]),
              "APW-2            | 2019  | Germany      | DJ Healer - Nothing 2 Loose            | All Possible World | "
              "Vinyl, 12\", 33 ⅓ RPM, ");
}

TEST(PressingRow, WidthsCountCharactersOfNonAsciiText)
{
    // Mixes characters of two, three and four bytes, so that a width counted in bytes would shift
    // or split a column. The clef in the title takes four bytes and still counts as one character.
    const Json result = {
        {"catno", "ÖSTERMALM-Ä 0123 ツツ"},
        {"year", 1999},
        {"country", "Österreich"},
        {"title", "Sigur Rós – Ágætis byrjun 𝄞 (Remastered Edition)"},
        {"label", {"Plötzlich Höfe Älter"}},  // 18 bytes end inside "Ä"
        {"format", {"Vinyl", "LP", "33 ⅓ RPM"}},
    };
    const std::string row = pressing_row(result);
    EXPECT_EQ(row,
              "ÖSTERMALM-Ä 0123 | 1999  | Österreich   | Sigur Rós – Ágætis byrjun 𝄞 (Remastere | Plötzlich Höfe Ält | "
              "Vinyl, LP, 33 ⅓ RPM");
    // Each column starts three characters behind the previous separator: 16, then 16+3+5 = 24,
    // 24+3+12 = 39, 39+3+38 = 80 and 80+3+18 = 101. The label reaches its full 18 here; a shorter
    // one would move the last number.
    EXPECT_EQ(separator_columns(row), (std::vector<size_t>{16, 24, 39, 80, 101}));
    // dump() throws on invalid UTF-8, so a character cut in half would already fail the test
    // there, before the two sides are compared.
    EXPECT_EQ(Json(row).dump(), Json::parse(Json(row).dump()).dump());  // valid UTF-8 throughout
}

TEST(PressingRow, MissingOrOddMembersReadAsDefaults)
{
    // The row without usable data: "?" padded to 16, 5 and 12, then "Unknown" (7 characters plus
    // 31 blanks makes 38). Label and format are empty and unpadded, which leaves two separators
    // with nothing between them.
    const std::string blank = std::string("?") + std::string(15, ' ') + " | ?     | ?" + std::string(11, ' ')
                              + " | Unknown" + std::string(31, ' ') + " |  | ";
    struct Case {
        // In nlohmann's brace syntax a list made up of pairs that start with a string becomes an
        // object, any other list an array. {{"name", "Vinyl"}} is therefore an object, and a
        // top-level array is spelled Json::array to be unmistakable.
        Json result;
        std::string row;
    } cases[] = {
        {Json::object(), blank},
        {Json(5), blank},
        {Json::array({"WW 009"}), blank},
        {Json(nullptr), blank},
        {{{"catno", nullptr}, {"year", nullptr}, {"country", nullptr}, {"title", nullptr}}, blank},
        {{{"catno", 9}, {"year", true}, {"country", Json::array()}, {"title", Json::object()}, {"label", 3},
          {"format", {{"name", "Vinyl"}}}},
         blank},
        // Non-texts inside the lists are skipped; a single text stands for a list of one.
        {{{"label", {1, "Svek", nullptr, {{"name", "x"}}, "Rush Hour"}}, {"format", "Vinyl"}},
         std::string("?") + std::string(15, ' ') + " | ?     | ?" + std::string(11, ' ') + " | Unknown"
             + std::string(31, ' ') + " | Svek, Rush Hour | Vinyl"},
        // A year longer than five characters is not cut and pushes the later columns right.
        {{{"catno", "SK032"}, {"year", "1999-2000"}, {"country", "Sweden"}, {"title", "Stockholm"}},
         "SK032            | 1999-2000 | Sweden       | Stockholm                              |  | "},
        {{{"year", 123456}}, std::string("?") + std::string(15, ' ') + " | 123456 | ?" + std::string(11, ' ')
                                 + " | Unknown" + std::string(31, ' ') + " |  | "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pressing_row(c.result), c.row) << c.result.dump();
}

// ---- Applying a release -------------------------------------------------------------

namespace {

// Pairs bring their own equality and can be printed by gtest, so whole track lists compare in one
// EXPECT_EQ, order included.
std::vector<std::pair<std::string, std::string>> as_pairs(const std::vector<ReleaseTrack>& tracks)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& t : tracks)
        out.emplace_back(t.position, t.title);
    return out;
}

}  // namespace

TEST(UsableTracks, SkipsHeadingsAndIndexEntriesWithTheirSubTracks)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Positions are taken over as they stand and gaps are not closed: B2 is followed by C2 here,
    // not by a renumbered C1.
    EXPECT_EQ(as_pairs(usable_tracks(fixture("release_8604223.json"))),
              (Pairs{{"A1", "Astronomy Domine"},
                     {"A2", "Careful With That Axe Eugene"},
                     {"B1", "Set The Controls For The Heart Of The Sun"},
                     {"B2", "A Saucerful Of Secrets"},
                     {"C2", "Grantchester Meadows"},
                     {"C3", "Several Species Of Small Furry Animals Gathered Together In A Cave And Grooving With A "
                            "Pict"}}));
    EXPECT_EQ(as_pairs(usable_tracks(fixture("release_1.json"))),
              (Pairs{{"A", "Östermalm"},
                     {"B1", "Vasastaden"},
                     {"B2", "Kungsholmen"},
                     {"C1", "Södermalm"},
                     {"C2", "Norrmalm"},
                     {"D", "Gamla Stan"}}));

    // Twelve entries of which four survive. A missing or null type_ counts as a track, but the
    // number 1 does not. A title that is blank after trimming (U+00A0 included), missing or not a
    // text drops the entry, and the sub-track C1.1 goes with its index entry.
    const Json odd = {{"tracklist",
                       {{{"position", " A1 "}, {"title", "  Intro\t"}},  // no type_: a track
                        {{"type_", nullptr}, {"title", "Null Type"}},
                        {{"type_", "track"}, {"position", 3}, {"title", "Numbered Position"}},
                        {{"type_", "track"}, {"position", "B1"}, {"title", " \u00a0 "}},
                        {{"type_", "track"}, {"position", "B2"}},
                        {{"type_", "track"}, {"position", "B3"}, {"title", 42}},
                        {{"type_", "heading"}, {"title", "Side B"}},
                        {{"type_", "index"},
                         {"title", "Suite"},
                         {"sub_tracks", {{{"type_", "track"}, {"position", "C1.1"}, {"title", "Part 1"}}}}},
                        {{"type_", 1}, {"title", "Odd Type"}},
                        "C1 Loose Text",
                        nullptr,
                        {{"type_", "track"}, {"position", "C2"}, {"title", "Outro"}}}}};
    // The title is required, the position is not: the missing position and the number 3 both
    // become an empty text and the track stays in the list.
    EXPECT_EQ(as_pairs(usable_tracks(odd)),
              (Pairs{{"A1", "Intro"}, {"", "Null Type"}, {"", "Numbered Position"}, {"C2", "Outro"}}));

    // A tracklist that is not a list, or a release that is not an object, gives no tracks and must
    // not throw; the bare number and the array would make a plain member lookup fail.
    for (const Json& none : {Json::object(), Json({{"tracklist", "A Side"}}), Json({{"tracklist", nullptr}}),
                             Json::array(), Json(1)})
        EXPECT_TRUE(usable_tracks(none).empty()) << none.dump();
}

TEST(ReleaseArtist, DropsNamesakeNumbers)
{
    EXPECT_EQ(release_artist(fixture("release_1.json")), "The Persuader");
    struct Case {
        Json artists;
        // A number in brackets is dropped at the end of a name, if a blank stands before it and
        // there is at least one digit and nothing else inside. " (0)" is special and cuts the name
        // wherever it stands: "Foo (0) Bar" becomes "Foo", while "Band (2) Live" stays whole.
        std::string artist;
    } cases[] = {
        {{{{"name", "Uruk-Hai (2)"}}, {{"name", "Isenheim"}}}, "Uruk-Hai, Isenheim"},
        {{{{"name", "The The (12)"}}}, "The The"},
        {{{{"name", "Prince (0) (3)"}}}, "Prince"},
        {{{{"name", "Foo (0) Bar"}}}, "Foo"},
        {{{{"name", "Band (2) Live"}}}, "Band (2) Live"},  // not at the end
        {{{{"name", "Artist(2)"}}}, "Artist(2)"},
        {{{{"name", "Artist (2a)"}}}, "Artist (2a)"},
        {{{{"name", "Artist ()"}}}, "Artist ()"},
        {{{{"name", "Sigur Rós (4)"}}, {{"name", "ツ"}}}, "Sigur Rós, ツ"},
        // Artists without a usable name leave no empty entry.
        {{{{"name", 7}}, {{"anv", "x"}}, "Text", nullptr, {{"name", ""}}, {{"name", "Kraftwerk"}}}, "Kraftwerk"},
        {Json::array(), ""},
        {Json("Kraftwerk"), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(release_artist(Json{{"artists", c.artists}}), c.artist) << c.artists.dump();
    EXPECT_EQ(release_artist(Json::object()), "");
    EXPECT_EQ(release_artist(Json(3)), "");
}

TEST(ReleaseSpeed, FortyFiveBeatsThirtyThreeAndNeitherKeepsTheCurrentSpeed)
{
    // The result is spelled without a blank, "33⅓", while the documents say "33 ⅓ RPM"; the
    // function returns its own fixed spelling and not the text it found.
    const std::string third = "33\u2153";
    EXPECT_EQ(release_speed(fixture("release_1.json"), "45"), third);  // "33 ⅓ RPM"
    EXPECT_EQ(release_speed(fixture("release_249504.json"), third), "45");
    EXPECT_EQ(release_speed(fixture("release_10507194.json"), third), "45");
    // This release is checked with two different starting speeds, because one alone could not tell
    // "kept as it was" from a fixed result.
    EXPECT_EQ(release_speed(fixture("release_8604223.json"), "45"), "45");  // LP, Album, ...: no speed
    EXPECT_EQ(release_speed(fixture("release_8604223.json"), third), third);

    auto formats = [](Json list) { return Json{{"formats", std::move(list)}}; };
    struct Case {
        Json release;
        // "45 RPM" needs its blank but not its letter case, so "45RPM" is no match. All
        // descriptions are searched as one joined text, which is why "45" in one format and "RPM"
        // in the next still give 45. "current" is a value the function cannot produce itself, so
        // seeing it again proves nothing was found.
        std::string speed;  // starting from "current"
    } cases[] = {
        {formats({{{"descriptions", {"LP", "33 ⅓ RPM"}}}, {{"descriptions", {"7\"", "45 RPM"}}}}), "45"},
        {formats({{{"descriptions", {"7\"", "45 rpm"}}}}), "45"},
        {formats({{{"descriptions", {"1933 Remaster"}}}}), third},  // "33" anywhere
        {formats({{{"descriptions", {"45RPM", "Single"}}}}), "current"},
        {formats({{{"descriptions", {"45"}}}, {{"descriptions", {"RPM"}}}}), "45"},  // joined across formats
        {formats({{{"descriptions", {"45", "RPM"}}}}), "45"},
        {formats({{{"descriptions", {"78 RPM"}}}}), "current"},
        {formats({{{"name", "Vinyl"}, {"text", "33"}}}), "current"},  // only descriptions count
        {formats({{{"descriptions", {33, 45, nullptr}}}}), "current"},
        {formats("45 RPM"), "current"},
        {Json::object(), "current"},
        {Json(nullptr), "current"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(release_speed(c.release, "current"), c.speed) << c.release.dump();
}

TEST(ReleaseFields, AlbumGenreAndIds)
{
    const Json ummagumma = fixture("release_8604223.json");
    EXPECT_EQ(release_album(ummagumma), "Ummagumma");
    EXPECT_EQ(release_genre(ummagumma), "Rock");
    EXPECT_EQ(release_id_text(ummagumma), "8604223");
    EXPECT_EQ(release_genre(fixture("release_249504.json")), "Electronic, Pop");

    // Every member has the wrong type or form in some way: a text id with a letter, a number as
    // title, and a genre list in which just the two texts may be used.
    const Json odd = {{"id", "12a"}, {"title", 1999}, {"genres", {"Jazz", 5, nullptr, "Funk / Soul"}}};
    EXPECT_EQ(release_album(odd), "");
    EXPECT_EQ(release_genre(odd), "Jazz, Funk / Soul");
    EXPECT_EQ(release_id_text(odd), "");
    EXPECT_EQ(release_album(Json::object()), "");
    // An object in place of the genre list gives nothing; its value "Rock" must not be picked up
    // as if it were a list entry.
    EXPECT_EQ(release_genre(Json({{"genres", {{"name", "Rock"}}}})), "");

    // The id that a chosen pressing loads: digits or nothing, never a path of its own.
    const Json results = fixture("search_3.json")["results"];
    EXPECT_EQ(search_result_id(results[1]), "11849140");
    struct Case {
        Json result;
        // Text ids must consist of digits throughout, with no trimming: " 1" is refused. Among
        // numbers, non-negative integers pass. 18446744073709551615 is the largest unsigned 64-bit
        // value and would come out wrong if the id passed through a signed integer or a double.
        std::string id;
    } cases[] = {
        {{{"id", 249504}}, "249504"},
        {{{"id", "249504"}}, "249504"},
        {{{"id", 18446744073709551615u}}, "18446744073709551615"},
        {{{"id", 0}}, "0"},
        {{{"id", -1}}, ""},
        {{{"id", 1.5}}, ""},
        {{{"id", "12a"}}, ""},
        {{{"id", "../../users/me"}}, ""},
        {{{"id", " 1"}}, ""},
        {{{"id", ""}}, ""},
        {{{"id", true}}, ""},
        {{{"id", nullptr}}, ""},
        {{{"id", {1}}}, ""},
        {{{"title", "No Id"}}, ""},
        {Json(249504), ""},
    };
    for (const auto& c : cases) {
        // Both functions run on the same cases, because an id read from a search result and one
        // read from a release must follow one rule.
        EXPECT_EQ(search_result_id(c.result), c.id) << c.result.dump();
        EXPECT_EQ(release_id_text(c.result), c.id) << c.result.dump();
    }
}

TEST(LookupFailureReason, ShortReasonsForHttpStatusesDescriptionsOtherwise)
{
    struct Case {
        RequestFailure failure;
        // For an HTTP failure the status alone decides: 401, 403, 404 and 429 have texts of their
        // own, other codes become "HTTP" and the number, and the message is ignored, as with the
        // redirect text of the 302. Failures of other kinds pass their description through
        // unchanged.
        std::string reason;
    } cases[] = {
        {RequestFailure::http(401, "Unauthorized"), "Invalid token"},
        {RequestFailure::http(403, "Forbidden"), "Discogs denied access"},
        {RequestFailure::http(404, "Not Found"), "Release not found"},
        {RequestFailure::http(429, "Too Many Requests"), "Rate limit reached; retry later"},
        {RequestFailure::http(500, "Internal Server Error"), "HTTP 500"},
        {RequestFailure::http(302, "Blocked cross-host redirect"), "HTTP 302"},
        {RequestFailure::value("Missing Discogs API token."), "Missing Discogs API token."},
        {RequestFailure::timeout("Operation timed out after 20000 milliseconds"),
         "Operation timed out after 20000 milliseconds"},
        {RequestFailure::transport("SSL peer certificate was not OK"), "SSL peer certificate was not OK"},
        // A description that looks like a status is not a status.
        {RequestFailure::value("HTTP Error 404: Not Found"), "HTTP Error 404: Not Found"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lookup_failure_reason(c.failure), c.reason) << c.failure.what();
}

// ---- Requests against a real server ----------------------------------------------

namespace {

// Builds the exact request target, parameter order included. The member must be passed in already
// URL-encoded, as in "catno=YRT+21", since nothing is escaped here.
std::string search_target(const std::string& member)
{
    return "/database/search?" + member + "&type=release&format=Vinyl&per_page=50";
}

class ReleaseLookupRequestTest : public ::testing::Test {
protected:
    // Declared before the servers because both are constructed from it; members are built in
    // declaration order and destroyed in reverse, so it also outlives them.
    TestCa ca;
    TlsServer api{ca, {"api.discogs.com"}};
    // A second host the client could reach but must not contact. It counts requests, which makes a
    // followed redirect visible.
    TlsServer elsewhere{ca, {"evil.example.com"}};

    // Each call builds a new token holder and new clients, so session("") can lack a token without
    // changing a session created earlier in the same test.
    DiscogsSession session(const std::string& token = "abc123")
    {
        DiscogsSession s;
        s.token = std::make_shared<DiscogsToken>();
        s.token->set(token);
        // Requests keep the real host name and port 443, and the map leads them to the local
        // servers. Both hosts are reachable this way, so a refused redirect cannot be mistaken for
        // a failed connection.
        s.clients = std::make_shared<DiscogsClients>(
            DiscogsHosts{"api.discogs.com", IMAGE_HOSTS},
            test_transport(ca, {{"api.discogs.com:443", api.address()},
                                {"evil.example.com:443", elsewhere.address()}}),
            5s, 5s);
        return s;
    }

    // The targets requested, from the `from`-th request on.
    std::vector<std::string> targets(size_t from = 0) const
    {
        std::vector<std::string> out;
        // Works on a copy of the recorded list. If `from` equals or exceeds its size the loop does
        // not run and the result is empty.
        const auto requests = api.requests();
        for (size_t i = from; i < requests.size(); ++i)
            out.push_back(requests[i].target);
        return out;
    }

    // Catalog-number searches: `found` for exactly `catno`, `nothing` for anything else.
    void answer_catalog(const std::string& catno, std::string found, std::string nothing = R"({"results": []})")
    {
        // The handler runs after this method has returned, so it holds its three texts by value.
        // Tests call this again to change the answer and count on the new handler taking the place
        // of the old one.
        api.on_get("/database/search", [catno, found = std::move(found), nothing = std::move(nothing)](
                                           const httplib::Request& request, httplib::Response& response) {
            response.status = 200;
            // get_param_value returns the decoded text: the target "catno=YRT+21" is compared as
            // "YRT 21" and so does not match "YRT21".
            response.set_content(request.get_param_value("catno") == catno ? found : nothing, "application/json");
        });
    }
};

std::vector<std::string> ids_of(const std::vector<Json>& results)
{
    std::vector<std::string> out;
    for (const auto& r : results)
        out.push_back(search_result_id(r));
    return out;
}

}  // namespace

TEST_F(ReleaseLookupRequestTest, FetchesTheReleaseAndRefusesAMissingIdOffline)
{
    api.respond("/releases/249504", 200, fixture_text("release_249504.json"));
    const DiscogsSession s = session();

    // Joins the two steps a pasted address goes through: the classifier reduces it to 249504, and
    // that alone ends up in the request path, without the name behind it.
    const Json release = fetch_release(s, classify_release_input(
                                              "https://www.discogs.com/release/249504-Rick-Astley", SITE_DOMAIN)
                                              .release_id);
    EXPECT_EQ(release_album(release), "Never Gonna Give You Up");
    EXPECT_EQ(targets(), std::vector<std::string>{"/releases/249504"});

    // A search result without an id.
    const RequestFailure f = failure_of([&] { fetch_release(s, search_result_id(Json{{"title", "No Id"}})); });
    EXPECT_EQ(f.kind(), RequestFailure::Kind::Value);
    EXPECT_EQ(lookup_failure_reason(f), "Unsupported Discogs API endpoint");
    EXPECT_EQ(api.request_count(), 1u);
}

TEST_F(ReleaseLookupRequestTest, CatalogNumberWithSpacesIsSearchedAgainCompact)
{
    const DiscogsSession s = session();
    // The outer blanks are trimmed before the first try, which keeps the inner blank as "+"; the
    // second try has it removed. Order matters, as the number is first searched the way it was
    // typed.
    const std::vector<std::string> both_tries = {search_target("catno=YRT+21"), search_target("catno=YRT21")};

    // An empty list and an answer without a "results" list both count as nothing found.
    for (const char* nothing : {R"({"results": []})", R"({"pagination": {"items": 0}})", R"({"results": {}})"}) {
        // Marks where this round begins, since the server keeps the requests of earlier rounds;
        // targets(before) then shows just the two tries made now.
        const size_t before = api.request_count();
        answer_catalog("YRT21", fixture_text("search_3.json"), nothing);
        EXPECT_EQ(ids_of(search_catalog_number(s, "  YRT 21 ")),
                  (std::vector<std::string>{"1521183", "11849140", "13416116"}))
            << nothing;
        EXPECT_EQ(targets(before), both_tries) << nothing;
    }

    // Both tries find nothing: the second (last) search's empty list.
    const size_t before = api.request_count();
    // No search asks for "nothing matches", so both tries get the default empty list, and the
    // handler of the last round no longer answers for YRT21.
    answer_catalog("nothing matches", "{}");
    EXPECT_TRUE(search_catalog_number(s, "YRT 21").empty());
    EXPECT_EQ(targets(before), both_tries);
}

TEST_F(ReleaseLookupRequestTest, CatalogNumberIsSearchedOnceWhenFoundOrAlreadyCompact)
{
    const DiscogsSession s = session();
    answer_catalog("WW 009", fixture_text("search_2.json"));

    EXPECT_EQ(search_catalog_number(s, "WW 009").size(), 4u);  // found at once: no second try
    EXPECT_TRUE(search_catalog_number(s, "YRT21").empty());     // nothing to compact
    EXPECT_TRUE(search_catalog_number(s, "SK/032-é").empty());
    // Three searches, three requests. A blank is sent as "+", the slash as %2F and é as its two
    // UTF-8 bytes %C3%A9.
    EXPECT_EQ(targets(), (std::vector<std::string>{search_target("catno=WW+009"), search_target("catno=YRT21"),
                                                   search_target("catno=SK%2F032-%C3%A9")}));
}

TEST_F(ReleaseLookupRequestTest, BarcodeSearchSendsTheDigitsAndKeepsASingleResult)
{
    api.on_get("/database/search", [](const httplib::Request&, httplib::Response& response) {
        const Json one = {{"results", {fixture("search_3.json")["results"][2]}}};
        response.set_content(one.dump(), "application/json");
    });
    const DiscogsSession s = session();

    // Dereferencing is allowed because the input holds thirteen digits, 5012345678900; for refused
    // input the optional would be empty and must not be dereferenced.
    const std::vector<Json> results = search_barcode_digits(s, *normalize_barcode("5 012345-678900"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(search_result_id(results[0]), "13416116");
    EXPECT_EQ(targets(), std::vector<std::string>{search_target("barcode=5012345678900")});
}

TEST_F(ReleaseLookupRequestTest, FailuresBecomeShortReasonsAndAreNotRetried)
{
    api.respond("/releases/401", 401, R"({"message": "You must authenticate to access this resource."})");
    api.respond("/releases/403", 403, R"({"message": "You are not allowed to access this resource."})");
    api.respond("/releases/404", 404, R"({"message": "Release not found."})");
    api.respond("/releases/429", 429, R"({"message": "You are making requests too quickly."})");
    api.respond("/releases/500", 500, "<html>oops</html>", "text/html");
    // The redirect leads to a host the session can reach, so the zero count checked below shows
    // that the client declined to follow it.
    api.redirect("/releases/302", 302, "https://evil.example.com/releases/1");
    api.respond("/releases/200", 200, "<html>maintenance</html>", "text/html");
    const DiscogsSession s = session();

    struct Case {
        const char* id;
        std::string reason;
    } cases[] = {
        {"401", "Invalid token"},
        {"403", "Discogs denied access"},
        {"404", "Release not found"},
        {"429", "Rate limit reached; retry later"},
        {"500", "HTTP 500"},
        {"302", "HTTP 302"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lookup_failure_reason(failure_of([&] { fetch_release(s, c.id); })), c.reason) << c.id;
    EXPECT_EQ(elsewhere.request_count(), 0u);

    // Status 200 with a body that is not JSON has to surface as a RequestFailure too. Just a part
    // of the text is compared, because the parser adds position and detail to its message.
    const std::string not_json = lookup_failure_reason(failure_of([&] { fetch_release(s, "200"); }));
    EXPECT_NE(not_json.find("parse error"), std::string::npos) << not_json;
    EXPECT_EQ(lookup_failure_reason(failure_of([&] { fetch_release(session(""), "1"); })),
              "Missing Discogs API token.");

    // A failed first search ends the catalog-number lookup: no second try.
    api.respond("/database/search", 429, R"({"message": "You are making requests too quickly."})");
    const size_t before = api.request_count();
    EXPECT_EQ(lookup_failure_reason(failure_of([&] { search_catalog_number(s, "YRT 21"); })),
              "Rate limit reached; retry later");
    api.respond("/database/search", 500, "{}");
    EXPECT_EQ(lookup_failure_reason(failure_of([&] { search_barcode_digits(s, "12345670"); })), "HTTP 500");
    // One request for each of the two failed searches. "YRT 21" has a compact form, so a retry
    // after the 429 would have made the difference 3.
    EXPECT_EQ(api.request_count(), before + 2);
}
