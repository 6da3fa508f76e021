// The "Tap" control of each Add Vinyl track row: each row keeps its own series, removing
// a row or rebuilding the page disturbs nothing else, and the header still lines up.

#include "add_vinyl/add_vinyl_support.h"
#include "app/i18n/localized_label.h"
#include "app/tap_button.h"
#include "support/tap_clock.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <map>

namespace {

class TapRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.env.tap_clock = clock.function();
        app = &t.start();
        app->show_add_vinyl();
        process_events();
        ASSERT_NE(page(), nullptr);
    }
    AddVinylPage* page() { return vinyl_page(*app); }
    QLineEdit* field(std::size_t row, const char* name) { return track_rows(page()).at(row).fields.at(name); }
    TapButton* tap(std::size_t row) { return track_rows(page()).at(row).tap; }
    void tap_at(std::size_t row, int ms)
    {
        clock.at(ms);
        press(tap(row));
    }
    std::map<QString, std::optional<double>> stored()
    {
        std::map<QString, std::optional<double>> out;
        SQLite::Statement q(*app->services().collection().connection_for_tests(), "SELECT title, bpm FROM tracks");
        while (q.executeStep())
            out[QString::fromUtf8(q.getColumn(0).getText())] =
                q.getColumn(1).isNull() ? std::nullopt : std::optional<double>(q.getColumn(1).getDouble());
        return out;
    }

    TapClock clock;
    TestApp t;
    VinylApp* app = nullptr;
};

}  // namespace

TEST_F(TapRowTest, EachRowTapsItsOwnFieldAndRemovingARowKeepsTheRest)
{
    meta_field(page(), "artist")->setText("Larry Heard");
    fill_row(page(), 0, "Can You Feel It", "", "A1");
    fill_row(page(), 1, "Mystery of Love", "", "A2");
    fill_row(page(), 2, "Washing Machine", "99", "B1");

    // Row 2 gets three presses, row 3 one in between: two series, no reading yet.
    tap_at(1, 0);
    tap_at(1, 500);
    tap_at(2, 700);
    tap_at(1, 1000);
    EXPECT_EQ(field(1, "bpm")->text(), "");
    EXPECT_EQ(field(2, "bpm")->text(), "99");

    // Removing the first row leaves the others and their series as they were.
    page()->remove_vinyl_track_row(track_rows(page())[0].frame);
    process_events();
    ASSERT_EQ(track_rows(page()).size(), 2u);
    tap_at(0, 1500);
    EXPECT_EQ(field(0, "bpm")->text(), "120.0");
    EXPECT_EQ(field(0, "title")->text(), "Mystery of Love");
    EXPECT_EQ(field(0, "side")->text(), "A2");
    EXPECT_EQ(field(1, "bpm")->text(), "99");
    EXPECT_EQ(track_rows(page())[0].frame->number_text(), "1.");

    // A row added later taps too.
    page()->add_vinyl_track_row();
    field(2, "title")->setText("Dub");
    for (int ms : {2000, 2400, 2800, 3200})
        tap_at(2, ms);
    EXPECT_EQ(field(2, "bpm")->text(), "150.0");

    press(page()->findChild<QFrame*>("vinyl_save"));
    EXPECT_EQ(app->section(), "library");
    EXPECT_EQ(stored(), (std::map<QString, std::optional<double>>{
                            {"Mystery of Love", 120.0}, {"Washing Machine", 99.0}, {"Dub", 150.0}}));
}

TEST_F(TapRowTest, TheRebuiltPageTapsAfreshAndKeepsTheColumnsInBothLanguages)
{
    tap_at(0, 0);
    tap_at(0, 500);
    tap_at(0, 1000);
    int next = 1500;  // each round goes on at the beat of the presses before it
    for (const char* language : {"hu", "en"}) {
        SCOPED_TRACE(language);
        app->services().translator().set_language(language);
        app->rebuild_interface("vinyl");
        process_events();
        ASSERT_NE(page(), nullptr);
        ASSERT_EQ(track_rows(page()).size(), 2u);

        // The Tap controls are the new page's: a press on the beat is the first of a series.
        tap_at(0, next);
        EXPECT_EQ(field(0, "bpm")->text(), "");
        for (int i = 1; i <= 3; ++i)
            tap_at(0, next + 500 * i);
        EXPECT_EQ(field(0, "bpm")->text(), "120.0");
        EXPECT_EQ(field(1, "bpm")->text(), "");
        next += 2000;

        // Each Tap sits inside its BPM input's outline, whole and to the right of the
        // text; the input keeps its column, which still lines up with the header's BPM
        // caption.
        const QWidget* header = page()->findChild<QWidget*>("vinyl_track_header");
        const auto captions = header->findChildren<LocalizedLabel*>();
        ASSERT_EQ(captions.size(), 4);  // title, BPM, position, key
        EXPECT_EQ(captions[1]->text(), "BPM");
        for (std::size_t r = 0; r < 2; ++r) {
            QLineEdit* box = field(r, "bpm");
            EXPECT_EQ(tap(r)->parentWidget(), box);
            EXPECT_EQ(tap(r)->caption(), QLatin1String(language) == "hu" ? QString::fromUtf8("Ütem") : "Tap");
            EXPECT_TRUE(box->rect().adjusted(1, 1, -1, -1).contains(tap(r)->geometry()));
            EXPECT_LE(box->width() - box->textMargins().right(), tap(r)->geometry().left());
            EXPECT_GE(tap(r)->width(), tap(r)->sizeHint().width());
            EXPECT_GE(tap(r)->geometry().left() - 1, 60);  // the room for the text and its padding
            EXPECT_EQ(captions[1]->geometry().left(), box->geometry().left());
            EXPECT_EQ(captions[1]->geometry().width(), box->geometry().width());
        }
        // In the smallest window the caption and a tapped tempo still show whole.
        const QSize size = app->size();
        app->resize(app->minimumSize());
        process_events();
        QLineEdit* bpm = field(0, "bpm");
        EXPECT_GE(tap(0)->width(), tap(0)->sizeHint().width());
        EXPECT_GE(bpm->width() - bpm->textMargins().left() - bpm->textMargins().right(),
                  bpm->fontMetrics().horizontalAdvance("120.0") + 2);
        app->resize(size);
        process_events();

        // Tab goes from the BPM field to its Tap, then on to the position.
        field(0, "bpm")->setFocus();
        QTest::keyClick(field(0, "bpm"), Qt::Key_Tab);
        EXPECT_TRUE(tap(0)->hasFocus());
        QTest::keyClick(tap(0), Qt::Key_Tab);
        EXPECT_TRUE(field(0, "side")->hasFocus());
    }
}
