// The genre selector window and the genre check of the analyzer page.

#include "app/i18n/localized_label.h"
#include "app/palette.h"
#include "pages/analyzer/analyzer_page.h"
#include "pages/analyzer/genre_selector_dialog.h"
#include "support/test_app.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The order in which the window lists the categories: "Unknown / Other" first, the others
// alphabetically. The list widget and displayed_families are both compared with it, so the order
// counts.
const QStringList ALL_FAMILIES = {"Unknown / Other",   "Electronic & Breaks",  "Funk, Soul & Disco", "Hip-Hop & R&B",
                                  "House",             "Pop & Dance",          "Reggae & Caribbean"};
// The 17 House genres in alphabetical order; the search table below expects the same number for
// "HOUSE".
const QStringList HOUSE_GENRES = {"Acid House",   "Afro House",     "Classic / Chicago House",
                                  "Deep House",   "Disco House",    "Filter House",
                                  "French House / French Touch",    "Funky House",
                                  "Garage House", "House",          "Jackin' House",
                                  "Minimal House", "Progressive House", "Soulful House",
                                  "Tech House",   "Tribal House",   "Vocal House"};

// Reads the texts as shown, from top to bottom, so a comparison covers the translation and the
// order as well as the content.
QStringList list_texts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Gives an empty string when nothing is selected, so a missing selection fails a comparison
// instead of crashing the test.
QString selected(const QListWidget* list)
{
    const auto items = list->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

class GenreSelector : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.start();
        t.app->show_analyzer();
        process_events();
        ASSERT_NE(page(), nullptr);
    }
    AnalyzerPage* page() { return t.app->page<AnalyzerPage>(); }
    GenreSelectorDialog* open()
    {
        page()->open_genre_selector();
        process_events();
        auto dialogs = t.app->findChildren<GenreSelectorDialog*>();
        return dialogs.isEmpty() ? nullptr : dialogs.last();
    }
    QColor verdict_colour() { return page()->findChild<QLabel*>("genre_verdict")->palette().color(QPalette::WindowText); }

    TestApp t;
};

}  // namespace

TEST(GenreSearchTerm, TrimsAndFoldsFully)
{
    EXPECT_EQ(genre_search_term("  HOUSE \t"), "house");
    // Full case folding turns "ß" into "ss" and the single character "ﬁ" into "fi"; plain lower
    // case would leave both as they are. Accents are kept: "É" becomes "é" and not "e".
    EXPECT_EQ(genre_search_term(QString::fromUtf8("Straße")), "strasse");
    EXPECT_EQ(genre_search_term(QString::fromUtf8("ﬁlter")), "filter");
    EXPECT_EQ(genre_search_term(QString::fromUtf8("ÉDES")), QString::fromUtf8("édes"));
}

TEST_F(GenreSelector, OpensOnTheChosenGenreAndItsCategory)
{
    page()->analyzer_genre = "Tech House";
    GenreSelectorDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Choose genre / subgenre");
    EXPECT_EQ(dialog->size(), QSize(750, 535));
    EXPECT_EQ(list_texts(dialog->findChild<QListWidget*>("genre_categories")), ALL_FAMILIES);
    EXPECT_EQ(selected(dialog->findChild<QListWidget*>("genre_categories")), "House");
    EXPECT_EQ(list_texts(dialog->findChild<QListWidget*>("genre_genres")), HOUSE_GENRES);
    EXPECT_EQ(selected(dialog->findChild<QListWidget*>("genre_genres")), "Tech House");
    EXPECT_TRUE(dialog->findChild<QLineEdit*>("genre_query")->hasFocus() || !dialog->isActiveWindow());
    // Not modal: the main window stays usable.
    EXPECT_FALSE(dialog->isModal());
}

TEST_F(GenreSelector, UnknownIsItsOwnCategoryAndKeepsUnknown)
{
    GenreSelectorDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(selected(dialog->findChild<QListWidget*>("genre_categories")), "Unknown / Other");
    EXPECT_EQ(list_texts(dialog->findChild<QListWidget*>("genre_genres")), QStringList{"Unknown / Other"});
    EXPECT_EQ(selected(dialog->findChild<QListWidget*>("genre_genres")), "Unknown / Other");
    QTest::mouseClick(dialog->findChild<QFrame*>("genre_use"), Qt::LeftButton);
    process_events();
    EXPECT_TRUE(t.app->findChildren<GenreSelectorDialog*>().isEmpty());
    EXPECT_EQ(page()->analyzer_genre, "Unknown / Other");
}

TEST_F(GenreSelector, SearchFiltersBothColumns)
{
    const struct {
        const char* query;
        QStringList families;
        QString first_family;
        int first_family_genres;
    } cases[] = {
        {"disco", {"Funk, Soul & Disco", "House"}, "Funk, Soul & Disco", 19},
        {"  HOUSE  ", {"House"}, "House", 17},
        {"other", {"Unknown / Other"}, "Unknown / Other", 1},
        {"zzz", {}, "", 0},
    };
    GenreSelectorDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        dialog->findChild<QLineEdit*>("genre_query")->setText(QString::fromUtf8(c.query));
        process_events();
        EXPECT_EQ(dialog->displayed_families, c.families);
        EXPECT_EQ(dialog->selected_family, c.first_family);
        EXPECT_EQ(dialog->displayed_genres.size(), c.first_family_genres);
    }
    // Within "House", "disco" leaves only the genre that names it.
    dialog->findChild<QLineEdit*>("genre_query")->setText("disco");
    process_events();
    dialog->findChild<QListWidget*>("genre_categories")->setCurrentRow(1);
    process_events();
    EXPECT_EQ(dialog->selected_family, "House");
    EXPECT_EQ(list_texts(dialog->findChild<QListWidget*>("genre_genres")), QStringList{"Disco House"});
    EXPECT_EQ(selected(dialog->findChild<QListWidget*>("genre_genres")), "Disco House");

    // With nothing listed, choosing does nothing and the window stays.
    dialog->findChild<QLineEdit*>("genre_query")->setText("zzz");
    process_events();
    dialog->choose();
    process_events();
    EXPECT_EQ(t.app->findChildren<GenreSelectorDialog*>().size(), 1);
    EXPECT_EQ(page()->analyzer_genre, "Unknown / Other");
}

TEST_F(GenreSelector, ReturnInTheGenreListChooses)
{
    GenreSelectorDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>("genre_query")->setText("tech house");
    process_events();
    ASSERT_EQ(selected(dialog->findChild<QListWidget*>("genre_genres")), "Tech House");
    QTest::keyClick(dialog->findChild<QListWidget*>("genre_genres"), Qt::Key_Return);
    process_events();
    EXPECT_EQ(page()->analyzer_genre, "Tech House");
    EXPECT_EQ(page()->findChild<QLabel*>("genre_range")->text(),
              QString::fromUtf8("Tech House  |  Typical 118–130 · Extended 110–140 BPM  ·  Uses House range"));
}

TEST_F(GenreSelector, CategoriesAreTranslatedButSearchedInEnglish)
{
    t.app->services().translator().set_language("hu");
    t.app->rebuild_interface("analyzer");
    process_events();
    GenreSelectorDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Válassz műfajt / alműfajt"));
    EXPECT_EQ(dialog->findChild<QListWidget*>("genre_categories")->item(0)->text(), QString::fromUtf8("Ismeretlen / egyéb"));
    dialog->findChild<QLineEdit*>("genre_query")->setText("soul");
    process_events();
    EXPECT_EQ(dialog->displayed_families, (QStringList{"Funk, Soul & Disco", "House"}));
    EXPECT_EQ(list_texts(dialog->findChild<QListWidget*>("genre_categories")), (QStringList{QString::fromUtf8("Funk, soul és disco"), "House"}));
}

TEST_F(GenreSelector, TheCheckJudgesTheLastTempo)
{
    EXPECT_EQ(page()->findChild<QLabel*>("genre_range")->text(), QString::fromUtf8("Unknown / Other  ·  No fixed range"));
    EXPECT_EQ(page()->findChild<QLabel*>("genre_verdict")->text(), "Run analysis to check the selected genre range.");
    EXPECT_EQ(verdict_colour(), palette_for("dark").MUTED);

    // A genre without an analysis still waits.
    page()->analyzer_genre = "House";
    page()->refresh_genre_status();
    EXPECT_EQ(page()->findChild<QLabel*>("genre_verdict")->text(), "Run analysis to check the selected genre range.");

    t.app->states().analyzer.analysis_bpm = 124.0;
    page()->analyzer_genre = "Unknown / Other";
    page()->refresh_genre_status();
    EXPECT_EQ(page()->findChild<QLabel*>("genre_verdict")->text(),
              QString::fromUtf8(
                  "UNKNOWN · 124.0 BPM · No genre restriction. Compare with the audio and exact recording."));
    EXPECT_EQ(verdict_colour(), palette_for("dark").MUTED);

    page()->analyzer_genre = "House";
    page()->refresh_genre_status();
    EXPECT_TRUE(page()->findChild<QLabel*>("genre_verdict")->text().startsWith(QString::fromUtf8("TYPICAL · 124.0 BPM · ")));
    EXPECT_EQ(verdict_colour(), QColor("#5aca84"));

    t.app->states().analyzer.analysis_bpm = 250.0;
    page()->refresh_genre_status();
    EXPECT_TRUE(page()->findChild<QLabel*>("genre_verdict")->text().startsWith(QString::fromUtf8("REVIEW · 250.0 BPM · ")));
    EXPECT_TRUE(page()->findChild<QLabel*>("genre_verdict")->text().contains("125.0"));
    EXPECT_EQ(verdict_colour(), palette_for("dark").RED);

    // A new page starts on "Unknown / Other" but still judges the last tempo.
    t.app->show_analyzer();
    process_events();
    EXPECT_EQ(page()->analyzer_genre, "Unknown / Other");
    EXPECT_TRUE(page()->findChild<QLabel*>("genre_verdict")->text().startsWith(QString::fromUtf8("UNKNOWN · 250.0 BPM")));
}

// The verdict's sentence names its readings inside the Hungarian sentence; the genre
// names stay as they are.
TEST_F(GenreSelector, InHungarianTheRangeAndVerdictAreWholeSentences)
{
    t.app->services().translator().set_language("hu");
    t.app->states().analyzer.analysis_bpm = 250.0;
    t.app->show_analyzer();
    process_events();
    page()->analyzer_genre = "Tech House";
    page()->refresh_genre_status();
    EXPECT_EQ(page()->findChild<QLabel*>("genre_range")->text(),
              QString::fromUtf8("Tech House  |  Jellemző 118–130 · Tágabb 110–140 BPM  ·  A(z) House tartományát "
                                "használja"));
    EXPECT_EQ(page()->findChild<QLabel*>("genre_verdict")->text(),
              QString::fromUtf8("ELLENŐRIZENDŐ · 250.0 BPM · A tágabb tartományon is kívül: érdemes kézzel "
                                "ellenőrizni. Lehetséges értelmezés: Fele: 125.0."));
    t.app->states().analyzer.analysis_bpm = 100.0;
    page()->refresh_genre_status();
    EXPECT_EQ(page()->findChild<QLabel*>("genre_verdict")->text(),
              QString::fromUtf8("ELLENŐRIZENDŐ · 100.0 BPM · A tágabb tartományon is kívül: érdemes kézzel "
                                "ellenőrizni."));
    t.app->states().analyzer.analysis_bpm = 135.0;
    page()->refresh_genre_status();
    EXPECT_EQ(page()->findChild<QLabel*>("genre_verdict")->text(),
              QString::fromUtf8("TÁGABB · 135.0 BPM · A szokásos tartományon kívül, de elképzelhető; ellenőrizd a "
                                "felvételt."));
}

TEST_F(GenreSelector, AChoiceAfterThePageWentAwayChangesNothing)
{
    GenreSelectorDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    t.app->show_library();
    process_events();
    dialog->findChild<QLineEdit*>("genre_query")->setText("deep house");
    process_events();
    dialog->choose();  // must not touch the page that is gone
    process_events();
    EXPECT_TRUE(t.app->findChildren<GenreSelectorDialog*>().isEmpty());
}

TEST_F(GenreSelector, AMegabyteOfSearchTextListsNothing)
{
    GenreSelectorDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>("genre_query")->setText(QString(1 << 20, QChar(u'ß')));
    process_events();
    EXPECT_TRUE(dialog->displayed_families.isEmpty());
    EXPECT_TRUE(dialog->displayed_genres.isEmpty());
    dialog->findChild<QLineEdit*>("genre_query")->setText("  ");
    process_events();
    EXPECT_EQ(dialog->displayed_families, ALL_FAMILIES);
}
