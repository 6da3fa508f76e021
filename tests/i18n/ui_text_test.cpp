#include "app/i18n/ui_text.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>

#include <vector>

namespace {

// One row for the parameterized test: under this language code, text must come out as shown. The
// pointers refer to string literals, so copies of a Case stay valid for the whole run.
struct Case {
    const char* language;
    const char* text;
    const char* shown;
};

// GoogleTest finds this by argument-dependent lookup and prints the parameter with it in failure
// output; otherwise a Case would appear as raw bytes. It has to stay in the namespace of Case to
// be found.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.language << ": \"" << c.text << "\"";
}

// Each prefix is one symbol and three spaces. The spacing counts: the Hungarian cases translate "⚙
// Settings" but keep "⚙  Settings", with two spaces, as it is.
const char* const ICONS[] = {"▤   ", "＋   ", "◉   ", "⚙   "};

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

}  // namespace

class UiTextCases : public ::testing::TestWithParam<Case> {};

TEST_P(UiTextCases, ShowsTheExpectedText)
{
    const Case& c = GetParam();
    EXPECT_EQ(ui_text(u(c.text), u(c.language)), u(c.shown));
}

// The four rows whose text changes match the number of entries in en_revisions. The others come
// back as they went in, the icon row included.
INSTANTIATE_TEST_SUITE_P(
    English, UiTextCases,
    ::testing::Values(
        Case{"en", "Close", "Close"},
        Case{"en", "DJ MODE  OFF", "DJ MODE: OFF"},
        Case{"en", "Reset database — permanent deletion", "Reset database - permanent"},
        Case{"en", "The selected file is not a valid Morvel Vinyl Library database.",
             "The selected file is not a valid Vinyl Library database."},
        Case{"en", "Ready · Connect input and select its input device.",
             "Ready - Connect input and select its input device."},
        // Nothing but the revisions happens in English.
        Case{"en", "Recording 20 seconds from USB Audio (Auto)…", "Recording 20 seconds from USB Audio (Auto)…"},
        Case{"en", "⚙   Settings", "⚙   Settings"}));

// A code other than exactly "en" or "hu" gets the source text back, without even the English
// revisions: "DJ MODE  OFF" keeps its two spaces under "de". The code is case-sensitive, so "HU"
// lands here, as does an empty one.
INSTANTIATE_TEST_SUITE_P(
    OtherLanguage, UiTextCases,
    ::testing::Values(Case{"de", "DJ MODE  OFF", "DJ MODE  OFF"}, Case{"de", "Close", "Close"},
                      Case{"", "Input 1-2", "Input 1-2"},
                      Case{"HU", "Settings", "Settings"}));

// Whole-text matches are case-sensitive, so "close" stays. A text that is no key can still have
// phrases replaced: "Input 1-2 · Original estimator…" only changes its first word to "Bemenet",
// while "Input" with nothing after it stays. A whole key wins over phrases: "Input channels"
// becomes "Bemeneti csatornák", not "Bemenet channels".
INSTANTIATE_TEST_SUITE_P(
    Hungarian, UiTextCases,
    ::testing::Values(
        Case{"hu", "Nothing like this is in the table", "Nothing like this is in the table"},
        Case{"hu", "", ""},
        Case{"hu", "close", "close"},
        Case{"hu", "Close", "Bezárás"},
        Case{"hu", "DJ MODE  OFF", "DJ MÓD: Kikapcsolva"},
        Case{"hu", "DJ MODE: OFF", "DJ MODE: OFF"},
        Case{"hu", "Current version: ", "Jelenlegi verzió: "},
        Case{"hu", "Searching Discogs for barcode", "Vonalkód keresése a Discogson:"},
        Case{"hu", "Version {version} is available. Your version: {current}.",
             "Elérhető a(z) {version} verzió. Jelenlegi verzió: {current}."},
        // Substitutions, each to the result of the one before; every occurrence.
        Case{"hu", "12 / 40 tracks  ·  Right-click for Edit / Delete",
             "12 / 40 zeneszám  ·  Jobb kattintás: szerkesztés / törlés"},
        Case{"hu", "12 / 40 tracks · Right-click for Edit / Delete", "12 / 40 tracks · Right-click for Edit / Delete"},
        Case{"hu", "INPUT SIGNAL · No stereo input pairs available",
             "BEMENETI JEL · No stereo input pairs available"},
        Case{"hu", "INPUT SIGNAL · Active input: Input 3-4", "BEMENETI JEL · Aktív bemenet: Bemenet 3-4"},
        Case{"hu", "Input 1-2 · Original estimator · Check half/double-time and verify by ear.",
             "Bemenet 1-2 · Original estimator · Check half/double-time and verify by ear."},
        Case{"hu", "Input pair 3-4 is unavailable. Input 1-2 is active.",
             "Bemenet pair 3-4 is unavailable. Bemenet 1-2 is active."},
        Case{"hu", "Recording 20 seconds from USB Audio (Auto)…", "Felvétel: 20 seconds from USB Audio (Auto)…"},
        Case{"hu", "Analysis failed: too quiet", "Sikertelen elemzés: too quiet"},
        Case{"hu", "Lookup failed: timed out", "Sikertelen keresés: timed out"},
        Case{"hu", "Discogs import failed: HTTP 404", "Sikertelen Discogs-importálás: HTTP 404"},
        Case{"hu", "input signal", "input signal"},
        Case{"hu", "Input", "Input"},
        // A stored track title is translated like any other label text.
        Case{"hu", "Live Recording Session", "Live Felvétel: Session"},
        // Keys are looked up whole; their parts are not substituted.
        Case{"hu", "INPUT SIGNAL  ·  Waiting for audio…", "BEMENETI JEL  ·  Várakozás hangra…"},
        Case{"hu", "Input channels", "Bemeneti csatornák"},
        Case{"hu", "Next Input", "Következő bemenet"},
        // Icon prefixes: the rest is looked up, or kept.
        Case{"hu", "⚙   Settings", "⚙   Beállítások"},
        Case{"hu", "⚙   Anything else", "⚙   Anything else"},
        Case{"hu", "▤   Vinyl Library", "▤   Vinyl Library"},
        Case{"hu", "＋   Add Track", "＋   Szám hozzáadása"},
        Case{"hu", "◉   BPM Analyzer", "◉   BPM-elemző"},
        Case{"hu", "◉   Input 1-2", "◉   Bemenet 1-2"},
        Case{"hu", "⚙  Settings", "⚙  Settings"},
        Case{"hu", "+   Add Track", "+   Add Track"}));

TEST(UiText, NonTextValuesComeBackUnchanged)
{
    for (const char* language : {"en", "hu", "de"}) {
        SCOPED_TRACE(language);
        const QVariant number(42);
        const QVariant real(127.5);
        const QVariant nothing;
        EXPECT_EQ(ui_text(number, u(language)), number);
        // QVariant compares numbers of different types by value, so 42 stored as a double would
        // pass the line above; this pins the type too.
        EXPECT_EQ(ui_text(number, u(language)).typeId(), QMetaType::Int);
        EXPECT_EQ(ui_text(real, u(language)), real);
        // An invalid variant must stay invalid, not turn into an empty string.
        EXPECT_FALSE(ui_text(nothing, u(language)).isValid());
    }
    EXPECT_EQ(ui_text(QVariant(u("Close")), u("hu")), QVariant(u("Bezárás")));
    EXPECT_EQ(ui_text(QVariant(u("DJ MODE  OFF")), u("en")), QVariant(u("DJ MODE: OFF")));
}

TEST(HungarianTable, HoldsEveryKeyOnceInFirstEntryOrder)
{
    const auto& entries = i18n::hu_entries();
    ASSERT_EQ(entries.size(), 578u);  // 193, the notes that name the three tempo engines, one for outliving windows,
                                      // 76 for the collection import, one for the tap tempo control, 13 for the
                                      // track chooser, 4 for the system keyring, 41 for the analyzer's statuses,
                                      // 8 for the Add Vinyl statuses, 5 for the Discogs failure reasons, 6 for
                                      // the details window's captions, 3 for the sidebar's and track form's
                                      // captions, 4 for the track chooser's tempo hints, one for the collection
                                      // listing's rows, 4 for a locked keyring and a token's form, one for
                                      // an imported file's key table, 2 for the Key field, 15 for the
                                      // analyzer's pitch and key, the chooser's key and the form's Key field, 3 for the
                                      // key notation, one for the library's Key column, 37 for the mix
                                      // finder, 4 for the crate tables and crate names, 3 for the
                                      // record's Location field's hint and its question, 5 for the library's
                                      // location filters, 33 for the Crates page, the
                                      // bag and Add to crate…, 2 for the weight of one record, 5 for sending a
                                      // document to a PDF file or a printer, 17 for the printed lists,
                                      // 32 for the sleeve stickers, one for a crate whose stored name has
                                      // nothing to show, 44 for the CSV export, the import's preview and its reasons,
                                      // 2 for the library's progress while a start reads every track,
                                      // 5 for a file or print job's progress and the preview's limit,
                                      // 4 for the CSV reading and writing on a job
    QSet<QString> keys;
    for (const auto& [key, text] : entries) {
        EXPECT_FALSE(keys.contains(key)) << key.toStdString();
        keys.insert(key);
        const QString* found = i18n::hu_lookup(key);
        ASSERT_NE(found, nullptr) << key.toStdString();
        EXPECT_EQ(*found, text) << key.toStdString();
    }

    struct At {
        size_t index;
        const char* key;
    };
    const At spots[] = {
        {0, "Vinyl Library"},
        {1, "Add Track"},  // revised later, keeps its place
        {5, "BPM_DEMO_WARNING"},
        {59, "Close"},     // stands twice in the base table
        {112, "Enter a Discogs release ID, URL or catalog number (e.g. YRT21). The catalog number is usually found "
              "on the record label or sleeve."},
        {162, "Database imported successfully. Previous collection backed up to:"},
        {163, "BARCODE LOOKUP"},
        {173, "Discogs barcode search failed"},
        {174, "Ready · Connect input and select its input device."},
        {175, "SOFTWARE UPDATES"},
        {187, "Automatic installation is unavailable. You can download the update from the website."},
        {188, "Personal note (optional)"},
        {192, "Note"},
        {193, "Select Original, Enhanced or Essentia above. Results are estimates."},
        {194, "Essentia is available only when included with this app. Original and Enhanced always work."},
        {196, "DISCOGS COLLECTION"},
        {251, "Discogs refused the import: {reason}"},
        {286, "Your token is stored in the system keyring, not in the exported database."},
        {290, "Analyze audio from a compatible mixer or audio interface"},
        {331, "Searching Discogs…"},
        {339, "Missing Discogs API token."},
        {344, "Release ID"},
        {350, "By Morvel"},
        {358, "The system keyring is locked: it asks to be unlocked when the token is saved, and if you decline, "
              "your token is kept only while the app runs."},
    };
    for (const At& at : spots)
        EXPECT_EQ(entries.at(at.index).first, u(at.key)) << "index " << at.index;
}

TEST(HungarianTable, TellingRowsHaveTheirFinalValues)
{
    // Keys that differ only in letter case are separate entries: "Track title" and "Track Title"
    // share one text, "TRACK TITLE" has its own in capitals. Some rows, such as "Remix", have a
    // text equal to their key. ui_text can show the same for a key that is absent, so it takes a
    // direct lookup to prove that the entry exists.
    const std::pair<const char*, const char*> rows[] = {
        {"Add Track", "Szám hozzáadása"},
        {"BPM_DEMO_WARNING", "FIGYELEM: DEMÓVERZIÓ — A BPM-elemző fejlesztés alatt áll. A mért BPM téves lehet. "
                             "Mindig ellenőrizd más módszerrel!"},
        {"Dark mode", "Sötét"},
        {"Light mode", "Világos"},
        {"Your vinyl records and tracks", "Lemezeid és Számaid"},
        {"Add New Track", "Szám hozzáadása"},
        {"Edit Track", "Szám adat szerkesztése"},
        {"Enter track details here. Your collection is on a separate page.",
         "Add meg a szám adatait. A gyűjtemény külön oldalon található."},
        {"Track title", "Szám címe"},
        {"Track Title", "Szám címe"},
        {"TRACK TITLE", "SZÁM CÍME"},
        {"TRACKS", "SZÁMOK"},
        {"FILTER TRACK TITLES", "SZÁMCÍMEK SZŰRÉSE"},
        {"Save Track", "szám mentése"},
        {"Delete Track", "szám törlése"},
        {"Track & Album Details", "szám és album adatai"},
        {"Album Tracklist", "Album számai"},
        {"Discogs information linked to this track.", "A Discogs-kiadás hozzárendelve a számhoz."},
        {"Pop & Dance", "Pop és dance"},
        {"No tracks found. Add your first track!", "Nincs találat. Add hozzá az első számot!"},
        {"* Required fields  ·  All tracks are saved together to your local database.",
         "* Kötelező mezők  ·  Minden szám a helyi adatbázisba kerül."},
        {"Enter a Discogs release ID, URL or catalog number (e.g. YRT21). The catalog number is usually found on the "
         "record label or sleeve.",
         "Add meg a Discogs-kiadás azonosítóját, URL-jét vagy katalógusszámát (pl. YRT21). A katalógusszámot "
         "általában a lemez címkéjén vagy a borítón találod."},
        {"No Tracks", "Nincsenek számok"},
        {"Keychain Error", "Keychain hiba"},
        {"DJ MODE  OFF", "DJ MÓD: Kikapcsolva"},
        {"The selected file is not a valid Morvel Vinyl Library database.",
         "A kiválasztott fájl nem érvényes Vinyl Library-adatbázis."},
        {"Reset database — permanent deletion", "Adatbázis alaphelyzetbe állítása - végleges törlés"},
        {"Version {version} is available. Your version: {current}.",
         "Elérhető a(z) {version} verzió. Jelenlegi verzió: {current}."},
        {"Current version: ", "Jelenlegi verzió: "},
        {"Searching Discogs for barcode", "Vonalkód keresése a Discogson:"},
        {"English", "Angol"},
        {"Hungarian", "Magyar"},
        {"Language", "Nyelv"},
        {"Appearance", "Megjelenés"},
        {"Help", "Súgó"},
        {"Vinyl Library", "Vinyl Library"},
        {"Album", "Album"},
        {"ALBUM", "ALBUM"},
        {"VINYL LIBRARY", "VINYL LIBRARY"},
        {"Remix", "Remix"},
        {"Online BPM", "Online BPM"},
    };
    for (const auto& [key, text] : rows) {
        const QString* found = i18n::hu_lookup(u(key));
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(*found, u(text)) << key;
    }
}

TEST(EnglishRevisions, AreAlsoHungarianKeysAndNotRevisedAgain)
{
    const auto& revisions = i18n::en_revisions();
    ASSERT_EQ(revisions.size(), 4u);
    for (const auto& [key, shown] : revisions) {
        // The unrevised text is the key in both tables. A revision with no Hungarian entry could
        // leave its text in English under "hu".
        EXPECT_NE(i18n::hu_lookup(key), nullptr) << key.toStdString();
        // A revised wording that was itself a key would change again on a second pass, which the
        // double translation test below forbids.
        EXPECT_EQ(i18n::en_revision(shown), nullptr) << shown.toStdString();
    }
}

// Callers hand already translated texts to labels and buttons, which translate again.
TEST(UiText, TranslatingTwiceEqualsTranslatingOnce)
{
    // Keys and results of both tables go in, since either can reach a label. With 353 entries and
    // 4 revisions that makes 714 texts, each tried in three languages, bare and behind four icons.
    QStringList texts;
    for (const auto& [key, text] : i18n::hu_entries())
        texts << key << text;
    for (const auto& [key, text] : i18n::en_revisions())
        texts << key << text;
    for (const char* language : {"en", "hu", "de"}) {
        for (const QString& text : texts) {
            const QString once = ui_text(text, u(language));
            EXPECT_EQ(ui_text(once, u(language)), once) << language << ": " << text.toStdString();
            for (const char* icon : ICONS) {
                // The part behind an icon is translated on its own, so it needs its own check.
                // Under "hu", "⚙   Close" gives "⚙   Bezárás", which must then pass through
                // unchanged.
                const QString with_icon = ui_text(u(icon) + text, u(language));
                EXPECT_EQ(ui_text(with_icon, u(language)), with_icon) << language << ": " << icon << text.toStdString();
            }
        }
    }
}

// A composed text is translated as a whole template and then filled; the label that shows
// it translates once more. The English text stays the one the page always showed.
struct Filled {
    const char* source;
    // values[0] goes into %1, values[1] into %2 and so on. Both languages get the same values, so
    // Hungarian words in them also appear in the English result.
    std::vector<const char*> values;
    const char* english;
    const char* hungarian;
};

// Fills one placeholder at a time over the whole text. Values must therefore hold no placeholder
// of a later pass, and templates must stay below %10, whose start would match %1; the cases here
// go up to %6.
QString fill(const QString& text, const std::vector<const char*>& values)
{
    QString out = text;
    // arg() replaces the %1 inside "%%1" and leaves the first percent sign, so i = 0 searches for
    // "%1" and i = 1 for "%2".
    for (std::size_t i = 0; i < values.size(); ++i)
        out.replace(QStringLiteral("%%1").arg(i + 1), u(values[i]));
    return out;
}

TEST(ComposedTexts, FilledTemplatesShowWholeSentences)
{
    // The first row shows why the template is translated before it is filled. The finished English
    // sentence is no key, so translating it would only give "Felvétel: 20 seconds from…", as in
    // the Hungarian cases above. Done in this order the whole sentence is Hungarian, and the
    // second pass changes just "Input 3" in the device name to "Bemenet 3".
    const Filled cases[] = {
        {"Recording %1 seconds from %2 (%3)…", {"20", "USB Audio Input 3", "Automatikus"},
         "Recording 20 seconds from USB Audio Input 3 (Automatikus)…",
         // A device name keeps its own words only where the shared substitutions reach it.
         "Felvétel 20 másodpercig innen: USB Audio Bemenet 3 (Automatikus)…"},
        {"Input %1 · %2 · %3", {"1-2", "Enhanced becslő", "Gyenge vagy változó ütem; ellenőrizd füllel a tempót."},
         "Input 1-2 · Enhanced becslő · Gyenge vagy változó ütem; ellenőrizd füllel a tempót.",
         "Bemenet 1-2 · Enhanced becslő · Gyenge vagy változó ütem; ellenőrizd füllel a tempót."},
        {"Last analysis: %1 · Beat confidence %2 (not a probability)", {"Original becslő", "0.83"},
         "Last analysis: Original becslő · Beat confidence 0.83 (not a probability)",
         "Legutóbbi elemzés: Original becslő · Ütembiztonság 0.83 (nem valószínűség)"},
        {"%1  |  Typical %2–%3 · Extended %4–%5 BPM  ·  Uses %6 range", {"Liquid DnB", "170", "176", "160", "180", "Drum & Bass"},
         "Liquid DnB  |  Typical 170–176 · Extended 160–180 BPM  ·  Uses Drum & Bass range",
         "Liquid DnB  |  Jellemző 170–176 · Tágabb 160–180 BPM  ·  A(z) Drum & Bass tartományát használja"},
        {"Outside extended range: manual review recommended. Possible interpretation: %1.", {"Fele: 62.5; Duplája: 250.0"},
         "Outside extended range: manual review recommended. Possible interpretation: Fele: 62.5; Duplája: 250.0.",
         "A tágabb tartományon is kívül: érdemes kézzel ellenőrizni. Lehetséges értelmezés: Fele: 62.5; Duplája: 250.0."},
        {"Found %1 possible releases. Select the correct pressing.", {"7"},
         "Found 7 possible releases. Select the correct pressing.",
         "7 lehetséges kiadás található. Válaszd ki a megfelelő préselést."},
        {"Imported %1 tracks from Discogs release %2. Fill in BPM and verify positions and RPM before saving.",
         {"2", "249504"},
         "Imported 2 tracks from Discogs release 249504. Fill in BPM and verify positions and RPM before saving.",
         "2 szám importálva a(z) 249504 Discogs-kiadásból. Mentés előtt töltsd ki a BPM-et, és ellenőrizd a "
         "pozíciókat és az RPM-et."},
        {"The release lists %1 tracks; at most %2 can be imported.", {"1200", "1000"},
         "The release lists 1200 tracks; at most 1000 can be imported.",
         "A kiadás 1200 számot sorol fel; legfeljebb 1000 importálható."},
    };
    for (const Filled& c : cases) {
        SCOPED_TRACE(c.source);
        // The first ui_text call sees the bare template, the one in the next line the filled
        // sentence, as a label would. In English that second call must leave the sentence alone.
        const QString en = fill(ui_text(u(c.source), u("en")), c.values);
        EXPECT_EQ(ui_text(en, u("en")), u(c.english));
        const QString hu = fill(ui_text(u(c.source), u("hu")), c.values);
        EXPECT_EQ(ui_text(hu, u("hu")), u(c.hungarian));
    }
}

// A translation that loses or invents a placeholder shows a hole or a raw "%2" on screen.
TEST(HungarianTable, TextsKeepTheirKeysPlaceholders)
{
    const QRegularExpression placeholder(QStringLiteral(R"(%\d|\{[a-z]+\})"));
    const auto placeholders = [&](const QString& text) {
        QStringList found;
        for (auto it = placeholder.globalMatch(text); it.hasNext();)
            found << it.next().captured();
        // Sorting lets a translation put its placeholders in another order. Repeats stay in the
        // list, so a placeholder used twice in the key and once in the text still fails.
        found.sort();
        return found;
    };
    for (const auto& [key, text] : i18n::hu_entries())
        EXPECT_EQ(placeholders(key), placeholders(text)) << key.toStdString();
}
