// The natural order of locations and the grouping of tracks into records: pure
// functions, by tables of cases.

#include "store/location_order.h"
#include "store/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

}  // namespace

TEST(LocationOrder, PairsCompareByNumbersInsideTheTextFoldedAndEmptyLast)
{
    const struct {
        const char* a;
        const char* b;
        int sign;  // of compare(a, b)
    } cases[] = {
        {"A2", "A10", -1},
        {"A10", "B1", -1},
        {"Shelf 9", "Shelf 10", -1},
        {"Shelf B / 3", "Shelf B / 12", -1},
        {"A2", "A2b", -1},                      // the shorter first on a common start
        {"A2b", "A10", -1},                     // the number decides before what follows it
        {"A02", "A2", -1},                      // equal by value: then as written
        {"A002", "A02", -1},
        {"A2", "A02x", -1},                     // the value and what follows decide before the zeros
        {"a2", "A10", -1},                      // case folded
        {"A2", "a2", -1},                       // equal folded: then as written
        {"\xc3\x81" "3", "a2", 1},              // "Á3": the accent dropped, so it is "a3"
        {"\xc3\xa1" "2", "A10", -1},            // "á2" before "A10"
        {"\xc3\x89tag 1", "Etag 1", 1},         // "Étag 1" beside "Etag 1", after it as written
        {"\xc3\xa9tag 2", "Etag 10", -1},
        {"Shelf 3", "Shelf3", -1},              // a space is a character like others, before digits
        {"9", "A", -1},                         // numbers before letters
        {"/1", "1", -1},                        // and after punctuation below '0'
        {"Z", "", -1},                          // empty last
        {"", "   ", 0},                         // blanks alone are empty
        {"  A2 ", "A2", 0},                     // blanks around are dropped
        {"", "0", 1},
        // Runs far beyond any integer type, compared by value without overflow.
        {"R99999999999999999999999999999999", "R100000000000000000000000000000000", -1},
        {"R000000000000000000000000000000000000007", "R8", -1},
        {"R123456789012345678901234567890123456789", "R123456789012345678901234567890123456788", 1},
        {"\xef\xbc\xa1" "2", "A10", -1},        // fullwidth "Ａ2" folds to "a2"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(location_order::compare(u(c.a), u(c.b)), c.sign);
        EXPECT_EQ(location_order::compare(u(c.b), u(c.a)), -c.sign);
    }
}

TEST(LocationOrder, SortingAnyShuffleGivesOneOrderInWhichOnlyEqualTextsTie)
{
    const std::vector<QString> sorted = {
        // Equal folded and by value: upper case before lower, then fewer leading zeros last.
        u("1"),      u("2"),      u("10"),         u("A01"),         u("A1"),        u("a001"),
        u("a1"),     u("A2"),     u("\xc3\x81" "2"), u("A10"),       u("A10 left"),  u("b"),
        u("B1"),     u("Crate 7"), u("crate 07"),  u("Crate 70"),    u("Shelf B / 3"), u("Shelf B / 12"),
        u("Zz"),     u(""),
    };
    // Compare() against itself: each before every later one, none equal.
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        for (std::size_t j = 0; j < sorted.size(); ++j) {
            SCOPED_TRACE(sorted[i].toStdString() + " | " + sorted[j].toStdString());
            const int c = location_order::compare(sorted[i], sorted[j]);
            EXPECT_EQ(c < 0, i < j);
            EXPECT_EQ(c == 0, i == j);
        }
    }
    std::mt19937 random(35);
    for (int round = 0; round < 20; ++round) {
        std::vector<QString> shuffled = sorted;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        std::sort(shuffled.begin(), shuffled.end(), location_order::before);
        EXPECT_EQ(shuffled, sorted);
    }
}

TEST(LocationOrder, FoldedFormDropsAccentsCaseAndBlankEnds)
{
    EXPECT_EQ(location_order::folded(u("  \xc3\x81rv\xc3\xadzt\xc5\xb1r\xc5\x91 T\xc3\x9c" "K\xc3\x96RF\xc3\x9aR\xc3\x93G\xc3\x89P ")),
              u("arvizturo tukorfurogep"));
    EXPECT_EQ(location_order::folded(u("Shelf B / 3")), u("shelf b / 3"));
    EXPECT_EQ(location_order::folded(u(" \t ")), QString());
}

TEST(RecordGrouping, ReleaseThenArtistAndAlbumThenTheTrackAlone)
{
    using records::Member;
    const std::vector<Member> members = {
        {1, 500, u("Artist"), u("LP")},
        {2, 500, u("Someone else"), u("Other title")},   // the same release whatever the names say
        {3, std::nullopt, u("Artist"), u("LP")},         // no release: not the release's record
        {4, std::nullopt, u("ARTIST"), u("lp")},         // ASCII case folded, as the library compares names
        {5, std::nullopt, u("Artist "), u("LP")},        // nothing trimmed
        {6, std::nullopt, u("\xc3\x84rzte"), u("Album")},
        {7, std::nullopt, u("\xc3\xa4rzte"), u("Album")},  // only A-Z folded: another record
        {8, std::nullopt, u("Artist"), u("")},           // no album: a record of its own
        {9, std::nullopt, u("Artist"), u("")},
        {10, 501, u("Artist"), u("LP")},
        {11, std::nullopt, u("Ab"), u("c")},             // the artist's length keeps these apart
        {12, std::nullopt, u("A"), u("bc")},
    };
    const std::vector<records::Group> groups = records::group(members);
    std::vector<std::vector<std::int64_t>> ids;
    for (const auto& g : groups)
        ids.push_back(g.track_ids);
    EXPECT_EQ(ids, (std::vector<std::vector<std::int64_t>>{{1, 2}, {3, 4}, {5}, {6}, {7}, {8}, {9}, {10}, {11}, {12}}));
    EXPECT_EQ(groups[0].key, "r:500");
    EXPECT_EQ(groups[1].key, "a:6:artistlp");
    EXPECT_EQ(groups[5].key, "t:8");

    // Every key reads back as what it names; other texts are no key.
    const auto parsed = records::parse(groups[1].key);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->kind, records::ParsedKey::ArtistAlbum);
    EXPECT_EQ(parsed->artist, "artist");
    EXPECT_EQ(parsed->album, "lp");
    EXPECT_EQ(records::parse("r:500")->id, 500);
    EXPECT_EQ(records::parse("t:8")->kind, records::ParsedKey::Single);
    for (const char* bad : {"", "r:", "r:5x", "x:1", "a:9:short", "a:2:ab", "a:-1:x", "r500"})
        EXPECT_FALSE(records::parse(bad)) << bad;
}
