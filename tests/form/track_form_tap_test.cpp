// The "Tap" control of the track form: presses at the times the test sets fill the BPM
// field, and saving stores what the field then holds.

#include "app/i18n/localized_label.h"
#include "app/palette.h"
#include "app/tap_button.h"
#include "pages/track_form/track_form_page.h"
#include "support/tap_clock.h"
#include "support/test_app.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

namespace {

class TrackFormTapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.env.tap_clock = clock.function();
        app = &t.start();
        app->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app));
    }

    TrackFormPage* form() { return app->page<TrackFormPage>(); }
    QLineEdit* entry(const char* field) { return form()->findChild<QLineEdit*>(QStringLiteral("entry_") + field); }
    TapButton* tap() { return form()->findChild<TapButton*>("tap_button"); }
    // A press at `ms`: a click, or the key given.
    void tap_at(int ms, Qt::Key key = Qt::Key_unknown)
    {
        clock.at(ms);
        if (key == Qt::Key_unknown)
            QTest::mouseClick(tap(), Qt::LeftButton);
        else
            QTest::keyClick(tap(), key);
        process_events();
    }
    std::optional<double> stored_bpm()
    {
        SQLite::Statement q(*app->services().collection().connection_for_tests(), "SELECT bpm FROM tracks");
        if (!q.executeStep() || q.getColumn(0).isNull())
            return std::nullopt;
        return q.getColumn(0).getDouble();
    }

    TapClock clock;
    TestApp t;
    VinylApp* app = nullptr;
};

}  // namespace

TEST_F(TrackFormTapTest, TheFourthPressShowsTheTempoAPauseStartsOverAndSaveStoresIt)
{
    app->show_add();
    process_events();
    entry("artist")->setText("Theo Parrish");
    entry("title")->setText("Falling Up");
    entry("bpm")->setText("99");
    ASSERT_NE(tap(), nullptr);

    // Three presses leave the field as typed; the fourth, by key, shows the tempo.
    tap_at(0);
    tap_at(500);
    tap_at(1000, Qt::Key_Space);
    EXPECT_EQ(entry("bpm")->text(), "99");
    tap_at(1500, Qt::Key_Space);
    EXPECT_EQ(entry("bpm")->text(), "120.0");
    EXPECT_TRUE(tap()->hasFocus());  // a click leaves the focus on the control for the keys

    // A held key repeats faster than any beat: its repeats are not presses.
    clock.at(1800);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
    QApplication::sendEvent(tap(), &repeat);
    EXPECT_EQ(tap()->tempo().presses(), 4u);

    // More than 2 s later a new series begins; the field keeps its value until its fourth press.
    tap_at(4000);
    tap_at(4400, Qt::Key_Return);
    tap_at(4800, Qt::Key_Enter);
    EXPECT_EQ(entry("bpm")->text(), "120.0");
    tap_at(5200);
    EXPECT_EQ(entry("bpm")->text(), "150.0");

    // Saving reads the field as before.
    QTest::mouseClick(app->shell().main->findChild<QFrame*>("form_save"), Qt::LeftButton);
    process_events();
    EXPECT_EQ(app->section(), "library");
    EXPECT_EQ(stored_bpm(), 150.0);
    EXPECT_TRUE(t.dialogs->calls.empty());
}

TEST_F(TrackFormTapTest, ATappedTempoReplacesAStoredOneAndTheFormValidatesWhatIsThere)
{
    SQLite::Statement insert(*app->services().collection().connection_for_tests(),
                             "INSERT INTO tracks (artist, title, album, bpm, side, genre, rpm, notes) "
                             "VALUES ('A', 'T', '', 90, '', '', '45', '')");
    insert.exec();
    app->edit_track(app->services().collection().connection_for_tests()->getLastInsertRowid());
    process_events();
    ASSERT_EQ(entry("bpm")->text(), "90");
    for (int ms : {0, 470, 940, 1410})
        tap_at(ms);
    EXPECT_EQ(entry("bpm")->text(), "127.7");

    // Whatever the user makes of the value afterwards is checked as typed text.
    entry("bpm")->setText("127.7x");
    QTest::mouseClick(app->shell().main->findChild<QFrame*>("form_save"), Qt::LeftButton);
    process_events();
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].title, "Invalid BPM");
    EXPECT_EQ(stored_bpm(), 90.0);
    entry("bpm")->setText("127.7");
    QTest::mouseClick(app->shell().main->findChild<QFrame*>("form_save"), Qt::LeftButton);
    process_events();
    EXPECT_EQ(stored_bpm(), 127.7);
}

TEST_F(TrackFormTapTest, TheControlSitsInTheBpmBoxAndIsTheTabStopAfterTheField)
{
    for (const char* language : {"en", "hu"}) {
        SCOPED_TRACE(language);
        app->services().translator().set_language(language);
        app->rebuild_interface("add");
        process_events();
        ASSERT_NE(tap(), nullptr);
        EXPECT_EQ(tap()->caption(), QLatin1String(language) == "hu" ? QString::fromUtf8("Ütem") : "Tap");

        // Inside the BPM field's box, right of the input, whole, with the input still wide.
        QWidget* box = entry("bpm")->parentWidget();
        EXPECT_EQ(tap()->parentWidget(), box);
        EXPECT_TRUE(box->rect().contains(tap()->geometry()));
        EXPECT_LE(entry("bpm")->geometry().right(), tap()->geometry().left());
        EXPECT_GE(tap()->width(), tap()->sizeHint().width());
        EXPECT_GE(tap()->height(), tap()->sizeHint().height());
        EXPECT_GT(entry("bpm")->width(), 2 * tap()->width());
        // The box is as wide as the Album box beside it: the form's columns are unchanged.
        EXPECT_EQ(box->width(), entry("album")->parentWidget()->width());

        entry("bpm")->setFocus();
        QTest::keyClick(entry("bpm"), Qt::Key_Tab);
        EXPECT_TRUE(tap()->hasFocus());
        QTest::keyClick(tap(), Qt::Key_Tab);
        EXPECT_TRUE(entry("side")->hasFocus());
        QTest::keyClick(entry("side"), Qt::Key_Backtab);
        EXPECT_TRUE(tap()->hasFocus());
    }
}
