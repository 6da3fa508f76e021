// Column fitting and the fitted cell text.

#include "app/palette.h"
#include "app/vinyl_app.h"
#include "pages/library/library_page.h"
#include "pages/library/library_columns.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

#include <numeric>

namespace {

const QList<int> MINIMUMS(LIBRARY_COLUMN_MINIMUMS.begin(), LIBRARY_COLUMN_MINIMUMS.end());

QList<int> first_fit(int available)
{
    QList<double> weights;
    for (double share : LIBRARY_COLUMN_SHARES)
        weights.append(available * share);
    return LibraryPage::fit_library_columns(weights, available, MINIMUMS);
}

QList<double> as_weights(const QList<int>& widths)
{
    return QList<double>(widths.begin(), widths.end());
}

}  // namespace

TEST(LibraryColumns, FirstFitWorkedResults)
{
    const struct {
        int available;
        QList<int> expected;
    } cases[] = {
        {1000, {200, 200, 200, 75, 65, 75, 100, 85}},
        {800, {157, 157, 157, 58, 54, 70, 78, 69}},  // BPM and Position held at their minimums
        {700, {132, 132, 132, 54, 54, 70, 66, 60}},
        {619, {105, 110, 105, 54, 54, 70, 65, 56}},  // exactly the minimums
        {588, {100, 104, 100, 51, 51, 66, 62, 54}},  // minimums scaled down
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.available);
        EXPECT_EQ(first_fit(c.available), c.expected);
    }
}

TEST(LibraryColumns, RefitKeepsDraggedProportionsAndRestoresMinimums)
{
    // The drag example: Artist dragged down to 52, then the head widened to 1100.
    const QList<int> dragged = {52, 348, 200, 75, 65, 75, 100, 85};
    EXPECT_EQ(LibraryPage::fit_library_columns(as_weights(dragged), 1100, MINIMUMS),
              (QList<int>{105, 365, 209, 78, 68, 78, 104, 93}));
    // Whatever the weights, the widths add up to the width, minimums hold when there is room.
    for (int available : {619, 640, 777, 1234, 2000}) {
        const QList<int> fitted = LibraryPage::fit_library_columns({1, 0, 0, 0, 0, 0, 0, 500}, available, MINIMUMS);
        int sum = 0;
        for (int i = 0; i < fitted.size(); ++i) {
            sum += fitted[i];
            EXPECT_GE(fitted[i], MINIMUMS[i]) << available << " column " << i;
        }
        EXPECT_EQ(sum, available);
    }
    // All-zero weights do not divide by zero.
    const QList<int> zeros = LibraryPage::fit_library_columns(QList<double>(8, 0.0), 700, MINIMUMS);
    EXPECT_EQ(std::accumulate(zeros.begin(), zeros.end(), 0), 700);
}

TEST(LibraryColumns, CellTextIsShortenedToTheLongestFittingStart)
{
    const QFont font = ui_font(11);
    const QFontMetrics metrics(font);
    const QString long_text = "An extremely long track title that can never fit a narrow column";
    for (int width : {40, 80, 120, 200}) {
        SCOPED_TRACE(width);
        const QString shown = LibraryPage::library_cell_text(long_text, width, font);
        const int room = std::max(1, width - 22);
        ASSERT_TRUE(shown.endsWith(".."));
        const QString kept = shown.chopped(2);
        EXPECT_TRUE(long_text.startsWith(kept));
        if (!kept.isEmpty()) {
            EXPECT_LE(metrics.horizontalAdvance(shown), room);
        }
        // One more character would not have fitted.
        EXPECT_GT(metrics.horizontalAdvance(long_text.left(kept.size() + 1) + ".."), room);
    }
    EXPECT_EQ(LibraryPage::library_cell_text("Short", 200, font), "Short");
    EXPECT_EQ(LibraryPage::library_cell_text("", 200, font), "—");
    EXPECT_EQ(LibraryPage::library_cell_text("Anything at all", 0, font), "..");
    // A character outside the basic plane goes as a whole.
    const QString emoji = QString::fromUtf8("ab\U0001F3B5\U0001F3B5\U0001F3B5\U0001F3B5\U0001F3B5\U0001F3B5");
    const QString cut = LibraryPage::library_cell_text(emoji, 50, font);
    const QString kept = cut.chopped(2);
    EXPECT_TRUE(kept.isEmpty() || !kept.back().isHighSurrogate());
}

namespace {

// The shortening rule done the plain way: drop one character at a time from the end.
QString shortened_one_by_one(const QString& value, int width, const QFont& font)
{
    const QString text = value.isEmpty() ? QString::fromUtf8("—") : value;
    const int room = std::max(1, width - 22);
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(text) <= room)
        return text;
    QString rest = text;
    while (!rest.isEmpty()) {
        const qsizetype last = rest.size() - 1;
        rest.chop(last > 0 && rest[last].isLowSurrogate() && rest[last - 1].isHighSurrogate() ? 2 : 1);
        if (metrics.horizontalAdvance(rest + "..") <= room)
            return rest + "..";
    }
    return "..";
}

}  // namespace

TEST(LibraryColumns, CellTextMatchesTheOneByOneRuleAndIgnoresWhatCannotShow)
{
    const QString mixed = QString::fromUtf8("WiMi ölé \U0001F3B5 iiii MMMM 128.5 — Ünnep (12\" Remix) ");
    const QString texts[] = {mixed, mixed.repeated(6), QString(300, 'i'), QString(300, 'W'), "x", ""};
    for (const QFont& font : {ui_font(11), ui_font(11, true)}) {
        for (const QString& text : texts) {
            for (int width : {0, 23, 24, 30, 54, 77, 105, 160, 333, 1400}) {
                SCOPED_TRACE(testing::Message() << text.size() << " chars at " << width);
                EXPECT_EQ(LibraryPage::library_cell_text(text, width, font), shortened_one_by_one(text, width, font));
            }
        }
    }
    // A megabyte-long value (the one-by-one rule never finishes with it) shows what
    // its start shows: only the start can be seen.
    const QString huge = mixed.repeated((1 << 20) / mixed.size() + 1);
    for (int width : {105, 400, 1400}) {
        SCOPED_TRACE(width);
        EXPECT_EQ(LibraryPage::library_cell_text(huge, width, ui_font(11)),
                  shortened_one_by_one(huge.left(500), width, ui_font(11)));
    }
}
