#include "app/display_preferences.h"
#include "app/palette.h"
#include "app/preferences.h"
#include "net/json_reader.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Binary mode keeps line ends as they are on disk, so the exact-format check sees what was really
// written. A file that cannot be opened gives an empty string.
std::string read_all(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// A bad value costs only its own member: language "de" with theme "light" loads as "en" and
// "light". Matching is case-sensitive, so "HU" falls back too. A stray byte that is not UTF-8
// spoils the whole file, and the valid "light" beside it is lost as well.
TEST(Preferences, FileContentsDecideEachMemberOnItsOwn)
{
    struct Case {
        const char* file;  // nullptr: no file
        const char* language;
        const char* theme;
    } cases[] = {
        {nullptr, "en", "dark"},
        {"", "en", "dark"},
        {"[\"hu\", \"light\"]", "en", "dark"},
        {"not json", "en", "dark"},
        {"\"hu\"", "en", "dark"},
        {"{\"language\": \"hu\", \"theme\": \"light\"}", "hu", "light"},
        {"{\"language\": \"de\", \"theme\": \"light\"}", "en", "light"},
        {"{\"language\": \"hu\", \"theme\": \"blue\"}", "hu", "dark"},
        {"{\"theme\": \"light\"}", "en", "light"},
        {"{\"language\": 1, \"theme\": null}", "en", "dark"},
        {"{\"language\": \"HU\", \"theme\": \"Light\"}", "en", "dark"},
        {"{\"language\": \"hu\", \"theme\": \"light\", \"extra\": 1}", "hu", "light"},
        {"{\"language\": \"hu\xff\", \"theme\": \"light\"}", "en", "dark"},  // not UTF-8
    };
    for (const auto& c : cases) {
        TempDir tmp;
        const auto path = tmp / "settings.json";
        // A null pointer leaves no file, while "" still creates an empty one, so the two cases
        // stay distinct.
        if (c.file)
            std::ofstream(path, std::ios::binary) << c.file;
        const auto [language, theme] = load_preferences(path);
        EXPECT_EQ(language, c.language) << (c.file ? c.file : "(missing)");
        EXPECT_EQ(theme, c.theme) << (c.file ? c.file : "(missing)");
    }
}

TEST(Preferences, OversizedFileCountsAsUnreadable)
{
    // Valid JSON padded with spaces: at the limit it is read, one byte over it is not.
    const std::string body = "{\"language\": \"hu\", \"theme\": \"light\"}";
    for (const auto& [size, language] : {std::pair{PREFERENCES_MAX_BYTES, "hu"}, {PREFERENCES_MAX_BYTES + 1, "en"},
                                         {std::size_t{50} << 20, "en"}}) {
        SCOPED_TRACE(size);
        TempDir tmp;
        const auto path = tmp / "settings.json";
        // The body is 36 bytes and spaces fill the rest up to exactly the wanted size. The
        // subtraction is unsigned, so no size in the list may be below 36.
        std::ofstream(path, std::ios::binary) << body << std::string(size - body.size(), ' ');
        EXPECT_EQ(load_preferences(path).first, language);
    }
}

TEST(Preferences, ObjectOfTooManyMembersCountsAsUnreadable)
{
    // Repeated names count too; the file is well under the size limit either way.
    for (const auto& [members, language] : {std::pair{JSON_MAX_OBJECT_MEMBERS, "hu"},
                                            {JSON_MAX_OBJECT_MEMBERS + 1, "en"}}) {
        SCOPED_TRACE(members);
        std::string text = "{\"language\": \"hu\", \"theme\": \"light\"";
        // Counting starts at 2 because language and theme are already in the text, so the object
        // ends up with exactly the wanted number of members.
        for (std::size_t i = 2; i < members; ++i)
            text += ", \"x\": 0";
        // The extra 1 is the closing brace added on writing. Without this check a refusal could
        // come from the size limit instead of the member limit.
        ASSERT_LE(text.size() + 1, PREFERENCES_MAX_BYTES);
        TempDir tmp;
        const auto path = tmp / "settings.json";
        std::ofstream(path, std::ios::binary) << text << "}";
        const auto [loaded_language, theme] = load_preferences(path);
        EXPECT_EQ(loaded_language, language);
        // Past the limit the theme is lost along with the language, although both stand at the
        // front of the object.
        EXPECT_EQ(theme, std::string(language) == "hu" ? "light" : "dark");
    }
}

TEST(Preferences, SaveWritesExactFormatThroughATemporaryFile)
{
    TempDir tmp;
    // Neither "new" nor "dir" exists yet, so saving has to create the folders itself.
    const auto path = tmp / "new" / "dir" / "settings.json";
    save_preferences(path, "hu", "light");
    EXPECT_EQ(read_all(path), "{\n  \"language\": \"hu\",\n  \"theme\": \"light\"\n}");
    EXPECT_FALSE(std::filesystem::exists(path.parent_path() / "settings.json.tmp"));
    // The second save replaces an existing file, where the first one created it.
    save_preferences(path, "en", "dark");
    const auto [language, theme] = load_preferences(path);
    EXPECT_EQ(language, "en");
    EXPECT_EQ(theme, "dark");
}

TEST(Preferences, SaveFailureReachesTheCallerAndKeepsTheOldFile)
{
    TempDir tmp;
    const auto path = tmp / "settings.json";
    save_preferences(path, "hu", "light");
    // A folder in the way of the temporary file makes the write fail.
    std::filesystem::create_directories(tmp / "settings.json.tmp");
    EXPECT_THROW(save_preferences(path, "en", "dark"), std::runtime_error);
    // The old language survives because the failure struck at the temporary file, before
    // settings.json was touched.
    EXPECT_EQ(load_preferences(path).first, "hu");
}

TEST(DisplayPreferences, EachMemberIsJudgedOnItsOwnAndSavedThroughATemporaryFile)
{
    using musical_key::Notation;
    using mix::Rule;
    TempDir tmp;
    const auto path = tmp / "display.json";
    struct Case {
        const char* file;  // nullptr: no file
        Notation notation;
        bool key_column;
        double range = mix::DEFAULT_RANGE;
        Rule rule = Rule::Strict;
        bool location_column = false;
        double weight = RECORD_WEIGHT_KG;
        print::Paper paper = print::Paper::A4;
    } cases[] = {
        {nullptr, Notation::Classical, false},
        {"", Notation::Classical, false},
        {"[1]", Notation::Classical, false},
        {"{\"key_notation\": \"wheel\", \"library_key_column\": true}", Notation::Wheel, true},
        {"{\"key_notation\": \"open_key\"}", Notation::OpenKey, false},
        {"{\"key_notation\": \"Wheel\", \"library_key_column\": 1}", Notation::Classical, false},
        {"{\"key_notation\": 3, \"library_key_column\": true}", Notation::Classical, true},
        {"{\"key_notation\": \"wheel\"", Notation::Classical, false},
        {"\xff\xfe{}", Notation::Classical, false},
        // The mix finder's range and rule, each on its own.
        {"{\"mix_range\": 16, \"mix_rule\": \"wide\"}", Notation::Classical, false, 16.0, Rule::Wide},
        {"{\"mix_range\": 6.5, \"mix_rule\": \"Wide\"}", Notation::Classical, false, 6.5, Rule::Strict},
        {"{\"mix_range\": 0, \"mix_rule\": \"wide\"}", Notation::Classical, false, 8.0, Rule::Wide},
        {"{\"mix_range\": -8, \"mix_rule\": 1}", Notation::Classical, false, 8.0, Rule::Strict},
        {"{\"mix_range\": 1e9, \"key_notation\": \"wheel\"}", Notation::Wheel, false, 8.0, Rule::Strict},
        {"{\"mix_range\": \"16\", \"mix_rule\": \"strict\"}", Notation::Classical, false, 8.0, Rule::Strict},
        {"{\"mix_range\": 1e999}", Notation::Classical, false, 8.0, Rule::Strict},
        // The Location column, on its own.
        {"{\"library_location_column\": true}", Notation::Classical, false, 8.0, Rule::Strict, true},
        {"{\"library_location_column\": true, \"library_key_column\": \"yes\"}", Notation::Classical, false, 8.0,
         Rule::Strict, true},
        {"{\"library_location_column\": 1, \"library_key_column\": true}", Notation::Classical, true, 8.0,
         Rule::Strict, false},
        {"{\"library_location_column\": \"true\"}", Notation::Classical, false, 8.0, Rule::Strict, false},
        // The weight of one record, on its own: within 0.05 ... 2 kg, a number.
        {"{\"record_weight_kg\": 0.18}", Notation::Classical, false, 8.0, Rule::Strict, false, 0.18},
        {"{\"record_weight_kg\": 0.05, \"mix_rule\": \"wide\"}", Notation::Classical, false, 8.0, Rule::Wide, false,
         0.05},
        {"{\"record_weight_kg\": 2}", Notation::Classical, false, 8.0, Rule::Strict, false, 2.0},
        {"{\"record_weight_kg\": 0.04}", Notation::Classical, false, 8.0, Rule::Strict, false, 0.2},
        {"{\"record_weight_kg\": 2.01, \"library_key_column\": true}", Notation::Classical, true, 8.0, Rule::Strict,
         false, 0.2},
        {"{\"record_weight_kg\": -1}", Notation::Classical, false, 8.0, Rule::Strict, false, 0.2},
        {"{\"record_weight_kg\": \"0.3\"}", Notation::Classical, false, 8.0, Rule::Strict, false, 0.2},
        {"{\"record_weight_kg\": null}", Notation::Classical, false, 8.0, Rule::Strict, false, 0.2},
        {"{\"record_weight_kg\": 1e999}", Notation::Classical, false, 8.0, Rule::Strict, false, 0.2},
        // The printed lists' paper, on its own.
        {"{\"list_paper\": \"letter\", \"mix_rule\": \"wide\"}", Notation::Classical, false, 8.0, Rule::Wide, false,
         0.2, print::Paper::Letter},
        {"{\"list_paper\": \"Letter\", \"record_weight_kg\": 0.3}", Notation::Classical, false, 8.0, Rule::Strict,
         false, 0.3, print::Paper::A4},
        {"{\"list_paper\": 1, \"library_key_column\": true}", Notation::Classical, true, 8.0, Rule::Strict, false,
         0.2, print::Paper::A4},
        {"{\"list_paper\": \"a4\"}", Notation::Classical, false, 8.0, Rule::Strict, false, 0.2, print::Paper::A4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        std::filesystem::remove(path);
        if (c.file)
            std::ofstream(path, std::ios::binary) << c.file;
        const DisplayPreferences prefs = load_display_preferences(path);
        EXPECT_EQ(prefs.key_notation, c.notation);
        EXPECT_EQ(prefs.library_key_column, c.key_column);
        EXPECT_EQ(prefs.mix_range, c.range);
        EXPECT_EQ(prefs.mix_rule, c.rule);
        EXPECT_EQ(prefs.library_location_column, c.location_column);
        EXPECT_EQ(prefs.record_weight_kg, c.weight);
        EXPECT_EQ(prefs.list_paper, c.paper);
    }
    // The sticker sheet's choices: the sheet, the custom grid taken whole or not at all
    // (each member with its type, and a grid that fits its paper), the start label.
    using Sheet = DisplayPreferences::StickerSheet;
    print::LabelGrid letter_grid = print::letter_3x10();
    const std::string letter_json =
        "{\"paper\": \"letter\", \"columns\": 3, \"rows\": 10, \"label_width_mm\": 66.675, "
        "\"label_height_mm\": 25.4, \"margin_left_mm\": 4.7625, \"margin_top_mm\": 12.7, \"gap_x_mm\": 3.175, "
        "\"gap_y_mm\": 0}";
    const auto with = [&](const char* from, const char* to) {
        std::string json = letter_json;
        json.replace(json.find(from), std::strlen(from), to);
        return json;
    };
    struct StickerCase {
        std::string file;
        Sheet sheet;
        print::LabelGrid grid;
        int start;
    } sticker_cases[] = {
        {"{\"sticker_sheet\": \"letter_3x10\", \"sticker_start\": 7}", Sheet::Letter_3x10, print::a4_3x8(), 7},
        {"{\"sticker_sheet\": \"custom\", \"sticker_grid\": " + letter_json + "}", Sheet::Custom, letter_grid, 1},
        {"{\"sticker_sheet\": \"Custom\", \"sticker_start\": 0}", Sheet::A4_3x8, print::a4_3x8(), 1},
        {"{\"sticker_sheet\": 2, \"sticker_start\": 1601, \"mix_rule\": \"wide\"}", Sheet::A4_3x8, print::a4_3x8(), 1},
        {"{\"sticker_start\": 1600}", Sheet::A4_3x8, print::a4_3x8(), 1600},
        {"{\"sticker_start\": 2.5}", Sheet::A4_3x8, print::a4_3x8(), 1},
        {"{\"sticker_start\": \"3\"}", Sheet::A4_3x8, print::a4_3x8(), 1},
        // A grid with one member missing, of the wrong type, out of range or off its paper.
        {"{\"sticker_grid\": " + with(", \"gap_y_mm\": 0", "") + "}", Sheet::A4_3x8, print::a4_3x8(), 1},
        {"{\"sticker_grid\": " + with("\"rows\": 10", "\"rows\": 10.5") + "}", Sheet::A4_3x8, print::a4_3x8(), 1},
        {"{\"sticker_grid\": " + with("\"rows\": 10", "\"rows\": 11") + "}", Sheet::A4_3x8, print::a4_3x8(), 1},
        {"{\"sticker_grid\": " + with("\"columns\": 3", "\"columns\": 0") + "}", Sheet::A4_3x8, print::a4_3x8(), 1},
        {"{\"sticker_grid\": " + with("\"gap_x_mm\": 3.175", "\"gap_x_mm\": -1") + "}", Sheet::A4_3x8, print::a4_3x8(), 1},
        {"{\"sticker_grid\": " + with("\"letter\"", "\"legal\"") + ", \"sticker_start\": 4}", Sheet::A4_3x8,
         print::a4_3x8(), 4},
        {"{\"sticker_grid\": [3, 10]}", Sheet::A4_3x8, print::a4_3x8(), 1},
    };
    for (const StickerCase& c : sticker_cases) {
        SCOPED_TRACE(c.file);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.file;
        const DisplayPreferences prefs = load_display_preferences(path);
        EXPECT_EQ(prefs.sticker_sheet, c.sheet);
        EXPECT_EQ(prefs.sticker_grid, c.grid);
        EXPECT_EQ(prefs.sticker_start, c.start);
        EXPECT_EQ(prefs.mix_rule, c.file.find("wide") != std::string::npos ? Rule::Wide : Rule::Strict);
    }

    std::ofstream(path, std::ios::binary) << std::string(PREFERENCES_MAX_BYTES + 1, ' ');
    EXPECT_EQ(load_display_preferences(path), DisplayPreferences{});

    const DisplayPreferences chosen{Notation::OpenKey, true, 12.5, Rule::Wide, true, 0.35, print::Paper::Letter,
                                    Sheet::Custom, letter_grid, 12};
    save_display_preferences(tmp / "sub" / "display.json", chosen);
    EXPECT_EQ(load_display_preferences(tmp / "sub" / "display.json"), chosen);
    EXPECT_EQ(read_all(tmp / "sub" / "display.json"),
              "{\n  \"key_notation\": \"open_key\",\n  \"library_key_column\": true,\n"
              "  \"library_location_column\": true,\n  \"mix_range\": 12.5,\n"
              "  \"mix_rule\": \"wide\",\n  \"record_weight_kg\": 0.35,\n  \"list_paper\": \"letter\",\n  \"sticker_sheet\": \"custom\",\n"
              "  \"sticker_grid\": {\n    \"paper\": \"letter\",\n    \"columns\": 3,\n    \"rows\": 10,\n"
              "    \"label_width_mm\": 66.675,\n    \"label_height_mm\": 25.4,\n    \"margin_left_mm\": 4.7625,\n"
              "    \"margin_top_mm\": 12.7,\n    \"gap_x_mm\": 3.175,\n    \"gap_y_mm\": 0.0\n  },\n"
              "  \"sticker_start\": 12\n}");
    EXPECT_FALSE(std::filesystem::exists(tmp / "sub" / "display.json.tmp"));
    std::filesystem::create_directories(tmp / "sub" / "display.json.tmp");
    EXPECT_THROW(save_display_preferences(tmp / "sub" / "display.json", DisplayPreferences{}), std::runtime_error);
    EXPECT_EQ(load_display_preferences(tmp / "sub" / "display.json"), chosen);
}

// The two palettes are fixed values: choosing one theme never changes the other.
TEST(Palette, EachThemeHasItsOwnFixedColours)
{
    const Palette& dark = palette_for("dark");
    const Palette& light = palette_for("light");
    EXPECT_EQ(dark.BG, QColor("#101115"));
    EXPECT_EQ(dark.RED, QColor("#ff424c"));
    EXPECT_EQ(light.BG, QColor("#f5f6fa"));
    EXPECT_EQ(light.RED, QColor("#c92335"));
    EXPECT_EQ(&palette_for("anything else"), &dark);
}
