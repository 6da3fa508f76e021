// A genre selector outlives the analyzer page it was opened from: its choice goes to
// the analyzer page shown when it is made.

#include "app/i18n/localized_label.h"
#include "pages/analyzer/analyzer_page.h"
#include "pages/analyzer/genre_selector_dialog.h"
#include "support/test_app.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class GenreOutliving : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.start();
        t.app->show_analyzer();
        process_events();
        ASSERT_NE(page(), nullptr);
    }
    AnalyzerPage* page() { return t.app->page<AnalyzerPage>(); }
    QPointer<GenreSelectorDialog> open()
    {
        page()->open_genre_selector();
        process_events();
        auto dialogs = t.app->findChildren<GenreSelectorDialog*>();
        return dialogs.isEmpty() ? nullptr : dialogs.last();
    }
    static QString selected_genre(const GenreSelectorDialog* dialog)
    {
        const auto items = dialog->findChild<QListWidget*>("genre_genres")->selectedItems();
        return items.isEmpty() ? QString() : items.first()->text();
    }
    void revisit(const char* elsewhere)
    {
        if (QString(elsewhere) == "settings")
            t.app->show_settings();
        else
            t.app->show_library();
        process_events();
        t.app->show_analyzer();
        process_events();
    }

    TestApp t;
};

}  // namespace

TEST_F(GenreOutliving, ASelectorFromAnEarlierVisitSetsTheGenreOfThePageShownNow)
{
    t.app->states().analyzer.analysis_bpm = 124.0;
    for (const char* elsewhere : {"settings", "library"}) {
        SCOPED_TRACE(elsewhere);
        QPointer<AnalyzerPage> opened_on = page();
        QPointer<GenreSelectorDialog> dialog = open();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>("genre_query")->setText("tech house");
        process_events();
        ASSERT_EQ(selected_genre(dialog), "Tech House");

        revisit(elsewhere);
        ASSERT_TRUE(opened_on.isNull());
        ASSERT_FALSE(dialog.isNull());
        EXPECT_EQ(page()->findChild<QLabel*>("genre_range")->text(), QString::fromUtf8("Unknown / Other  ·  No fixed range"));

        QTest::mouseClick(dialog->findChild<QFrame*>("genre_use"), Qt::LeftButton);
        process_events();
        EXPECT_TRUE(dialog.isNull());
        EXPECT_EQ(page()->analyzer_genre, "Tech House");
        EXPECT_EQ(page()->findChild<QLabel*>("genre_range")->text(),
                  QString::fromUtf8("Tech House  |  Typical 118–130 · Extended 110–140 BPM  ·  Uses House range"));
        EXPECT_TRUE(page()->findChild<QLabel*>("genre_verdict")->text().startsWith(QString::fromUtf8("TYPICAL · 124.0 BPM · ")))
            << page()->findChild<QLabel*>("genre_verdict")->text().toStdString();
    }

    // A language switch rebuilds the interface and closes every secondary window,
    // the selector included.
    QPointer<GenreSelectorDialog> dialog = open();
    ASSERT_NE(dialog, nullptr);
    t.app->services().translator().set_language("hu");
    t.app->rebuild_interface("settings");
    process_events();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(t.app->findChildren<GenreSelectorDialog*>().isEmpty());
}

TEST_F(GenreOutliving, AChoiceMadeOnAnotherPageIsTheGenreOtherSelectorsShowUntilTheNextVisit)
{
    QPointer<GenreSelectorDialog> first = open();
    QPointer<GenreSelectorDialog> second = open();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    t.app->show_settings();
    process_events();

    first->findChild<QLineEdit*>("genre_query")->setText("deep house");
    process_events();
    first->choose();
    process_events();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(t.app->section(), "settings");
    EXPECT_EQ(t.app->states().analyzer.analyzer_genre, "Deep House");

    // The other selector lists the House genres with the chosen one selected.
    second->findChild<QLineEdit*>("genre_query")->setText("house");
    process_events();
    EXPECT_EQ(second->selected_family, "House");
    EXPECT_EQ(selected_genre(second), "Deep House");

    // Every visit starts over with no genre.
    t.app->show_analyzer();
    process_events();
    EXPECT_EQ(page()->analyzer_genre, "Unknown / Other");
    EXPECT_EQ(page()->findChild<QLabel*>("genre_range")->text(), QString::fromUtf8("Unknown / Other  ·  No fixed range"));
}
