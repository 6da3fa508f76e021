// Sleeve stickers on their label sheets, read back from the PDF: the grids and their
// refusals, every record's texts in order, each sticker where its label is (from the
// PDF's own coordinates), the QR codes decoded back to the release addresses, and
// hostile records and Hungarian heads that stay inside their own places.

#include "print/label_sheet.h"
#include "print/qr_code.h"
#include "print/sticker_sheet.h"

#include "app/i18n/ui_text.h"
#include "support/qt_print.h"
#include "support/temp_dir.h"

#include <QFontMetricsF>
#include <QFont>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using print::LabelGrid;
using print::PrintRecord;
using print::PrintTrack;
using print::SheetError;
using print::StickerSheet;

constexpr double MM_PER_PT = 25.4 / 72.0;

QString run_tool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct Word {
    int page = 0;
    QRectF box;  // mm from the paper's top-left corner
    QString text;
};

// Every word of the PDF with its box, from pdftotext -bbox.
std::vector<Word> words_of(const QString& pdf)
{
    const QString xml = run_tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    std::vector<Word> out;
    int page = -1;
    static const QRegularExpression token(QStringLiteral(
        "<page |<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>"));
    for (auto it = token.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        const double x0 = m.captured(1).toDouble() * MM_PER_PT;
        const double y0 = m.captured(2).toDouble() * MM_PER_PT;
        const double x1 = m.captured(3).toDouble() * MM_PER_PT;
        const double y1 = m.captured(4).toDouble() * MM_PER_PT;
        QString text = m.captured(5);
        text.replace(QLatin1String("&amp;"), QLatin1String("&"))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""));
        out.push_back(Word{page, QRectF(QPointF(x0, y0), QPointF(x1, y1)), text});
    }
    return out;
}

QString write(const StickerSheet& sheet, const TempDir& dir, const char* name)
{
    const QString pdf = QString::fromStdString((dir.path() / name).string());
    print::write_pdf(sheet, pdf);
    return pdf;
}

PrintRecord record(const QString& artist, const QString& album, const QString& location,
                   std::optional<std::int64_t> release, std::vector<PrintTrack> tracks)
{
    PrintRecord r;
    r.artist = artist;
    r.album = album;
    r.location = location;
    r.release_id = release;
    r.tracks = std::move(tracks);
    return r;
}

// The label a word's middle lies on: its slot on the page, or -1.
int slot_of(const LabelGrid& grid, const Word& w)
{
    for (int slot = 0; slot < grid.capacity(); ++slot)
        if (grid.label_rect(slot).contains(w.box.center()))
            return slot;
    return -1;
}

// A "word" of combining marks alone: pdftotext reports the marks over a letter as a word
// of their own, drawn over that letter by design (and clipped to its line when painted).
bool marks_only(const Word& w)
{
    return std::all_of(w.text.begin(), w.text.end(), [](QChar c) {
        return c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_Enclosing;
    });
}

// Every word lies inside its sticker's padding, and no two words overlap.
void expect_words_apart_and_inside(std::vector<Word> words, const LabelGrid& grid)
{
    constexpr double SLACK = 0.15;  // mm: pdftotext rounds the boxes
    words.erase(std::remove_if(words.begin(), words.end(), marks_only), words.end());
    for (const Word& w : words) {
        const int slot = slot_of(grid, w);
        ASSERT_GE(slot, 0) << w.text.left(40).toStdString() << " lies between the labels";
        const double pad = StickerSheet::PADDING_MM - SLACK;
        const QRectF inner = grid.label_rect(slot).adjusted(pad, pad, -pad, -pad);
        EXPECT_TRUE(inner.contains(w.box)) << w.text.left(40).toStdString() << " reaches past its sticker's padding";
    }
    for (std::size_t i = 0; i < words.size(); ++i)
        for (std::size_t j = i + 1; j < words.size(); ++j) {
            if (words[i].page != words[j].page)
                continue;
            const QRectF overlap = words[i].box.adjusted(SLACK, SLACK, -SLACK, -SLACK) &
                                   words[j].box.adjusted(SLACK, SLACK, -SLACK, -SLACK);
            EXPECT_TRUE(overlap.isEmpty()) << words[i].text.left(40).toStdString() << " overlaps "
                                           << words[j].text.left(40).toStdString();
        }
}

LabelGrid custom_grid()
{
    LabelGrid g;
    g.columns = 2;
    g.rows = 5;
    g.label_width = 90;
    g.label_height = 50;
    g.margin_left = 12;
    g.margin_top = 20;
    g.gap_x = 6;
    g.gap_y = 4;
    return g;
}

print::StickerTexts hungarian_texts()
{
    const QString hu = QStringLiteral("hu");
    print::StickerTexts t;
    t.title = ui_text(QStringLiteral("Stickers"), hu);
    t.position = ui_text(QStringLiteral("Pos."), hu);
    t.tempo = ui_text(QStringLiteral("BPM"), hu);
    t.key = ui_text(QStringLiteral("Key"), hu);
    t.speed = ui_text(QStringLiteral("Speed"), hu);
    t.mixed = ui_text(QStringLiteral("(mixed)"), hu);
    return t;
}

} // namespace

TEST(LabelGrid, TheTwoSheetsFitAndEveryUnusableGridIsRefusedWithItsReason)
{
    using Code = SheetError::Code;
    EXPECT_NO_THROW(print::check_grid(print::a4_3x8()));
    EXPECT_NO_THROW(print::check_grid(print::letter_3x10()));
    EXPECT_NO_THROW(print::check_grid(custom_grid()));
    // The last Letter label ends half an inch above the paper's bottom edge.
    EXPECT_NEAR(print::letter_3x10().label_rect(29).bottom(), 279.4 - 12.7, 1e-9);
    EXPECT_NEAR(print::letter_3x10().label_rect(29).right(), 215.9 - 4.7625, 1e-9);
    EXPECT_EQ(print::a4_3x8().label_rect(23), QRectF(140, 259.5, 70, 37));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        void (*change)(LabelGrid&, double);
        double value;
        Code code;
    } cases[] = {
        {"no columns", [](LabelGrid& g, double v) { g.columns = int(v); }, 0, Code::NoColumns},
        {"negative rows", [](LabelGrid& g, double v) { g.rows = int(v); }, -2, Code::NoRows},
        {"41 columns", [](LabelGrid& g, double v) { g.columns = int(v); }, 41, Code::TooManyLabels},
        {"zero width", [](LabelGrid& g, double v) { g.label_width = v; }, 0, Code::LabelTooSmall},
        {"negative height", [](LabelGrid& g, double v) { g.label_height = v; }, -37, Code::LabelTooSmall},
        {"too narrow to hold a line", [](LabelGrid& g, double v) { g.label_width = v; }, 19.9, Code::LabelTooSmall},
        {"no height at all", [](LabelGrid& g, double v) { g.label_height = v; }, nan, Code::LabelTooSmall},
        {"negative margin", [](LabelGrid& g, double v) { g.margin_left = v; }, -0.1, Code::NegativeSpace},
        {"negative gap", [](LabelGrid& g, double v) { g.gap_y = v; }, -1, Code::NegativeSpace},
        {"a gap that is not a number", [](LabelGrid& g, double v) { g.gap_x = v; }, nan, Code::NegativeSpace},
        {"a label too wide", [](LabelGrid& g, double v) { g.label_width = v; }, 70.1, Code::TooWide},
        {"a margin past the edge", [](LabelGrid& g, double v) { g.margin_left = v; }, 0.5, Code::TooWide},
        {"a row too many", [](LabelGrid& g, double v) { g.rows = int(v); }, 9, Code::TooTall},
        {"a gap between rows", [](LabelGrid& g, double v) { g.gap_y = v; }, 0.2, Code::TooTall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LabelGrid grid = print::a4_3x8();
        c.change(grid, c.value);
        try {
            print::check_grid(grid);
            ADD_FAILURE() << "accepted";
        } catch (const SheetError& e) {
            EXPECT_EQ(e.code(), c.code);
        }
        // The sticker sheet refuses it the same way.
        EXPECT_THROW(StickerSheet(grid, 0, {}), SheetError);
    }
    // Letter paper is narrower and shorter than A4: an A4 grid does not fit it.
    LabelGrid on_letter = print::a4_3x8();
    on_letter.paper = print::Paper::Letter;
    EXPECT_THROW(print::check_grid(on_letter), SheetError);
}

TEST(StickerSheet, AStartPositionOffTheSheetIsRefusedAndTheRecordsFillAsManySheetsAsTheyNeed)
{
    const std::vector<PrintRecord> two{record("A", "B", "", std::nullopt, {}), record("C", "D", "", std::nullopt, {})};
    for (const int start : {-1, 24, 1000}) {
        try {
            StickerSheet(print::a4_3x8(), start, two);
            ADD_FAILURE() << start << " accepted";
        } catch (const SheetError& e) {
            EXPECT_EQ(e.code(), SheetError::Code::StartPastSheet);
        }
    }
    EXPECT_EQ(StickerSheet(print::a4_3x8(), 22, two).page_count(), 1);
    EXPECT_EQ(StickerSheet(print::a4_3x8(), 23, two).page_count(), 2);
    EXPECT_EQ(StickerSheet(print::letter_3x10(), 29, two).page_count(), 2);
    EXPECT_EQ(StickerSheet(print::a4_3x8(), 0, std::vector<PrintRecord>(49, two[0])).page_count(), 3);
    EXPECT_EQ(StickerSheet(print::a4_3x8(), 5, {}).page_count(), 1);
}

// On each sheet, from a start position: every record's fields in order, and each
// sticker's first line where its label's padding begins, within 0.5 mm.
TEST(StickerSheet, ThePdfHoldsEveryRecordInOrderOnItsLabel)
{
    TempDir dir;
    struct Case {
        const char* name;
        LabelGrid grid;
        int start;
    } cases[] = {{"a4", print::a4_3x8(), 4}, {"letter", print::letter_3x10(), 28}, {"custom", custom_grid(), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PrintRecord> records;
        for (int i = 0; i < 5; ++i)
            records.push_back(record(QStringLiteral("Artist%1").arg(i), QStringLiteral("Album%1").arg(i),
                                     QStringLiteral("Shelf%1").arg(i), i % 2 ? std::optional<std::int64_t>(1000 + i) : std::nullopt,
                                     {PrintTrack{QStringLiteral("A%1").arg(i + 1), QStringLiteral("x"),
                                                 QStringLiteral("12%1").arg(i), QStringLiteral("Cmaj%1").arg(i),
                                                 QStringLiteral("45")},
                                      PrintTrack{QStringLiteral("B%1").arg(i + 1), QStringLiteral("y"), QString(),
                                                 QString(), QStringLiteral("33⅓")}}));
        const StickerSheet sheet(c.grid, c.start, records);
        const QString pdf = write(sheet, dir, c.name);

        // Every record's fields, in order, record after record.
        const QString text = run_tool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
        qsizetype at = 0;
        for (int i = 0; i < 5; ++i)
            for (const QString& field : {QStringLiteral("Artist%1").arg(i), QStringLiteral("Album%1").arg(i),
                                         QStringLiteral("Shelf%1").arg(i), QStringLiteral("A%1").arg(i + 1),
                                         QStringLiteral("12%1").arg(i), QStringLiteral("Cmaj%1").arg(i),
                                         QStringLiteral("B%1").arg(i + 1), QStringLiteral("33⅓")}) {
                const qsizetype found = text.indexOf(field, at);
                ASSERT_GE(found, 0) << field.toStdString() << " missing or out of order in\n" << text.toStdString();
                at = found + field.size();
            }

        const std::vector<Word> words = words_of(pdf);
        for (int i = 0; i < 5; ++i) {
            const int slot = c.start + i;
            const int page = slot / c.grid.capacity();
            const QRectF label = c.grid.label_rect(slot % c.grid.capacity());
            const QString artist = QStringLiteral("Artist%1").arg(i);
            const auto w = std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.text == artist; });
            ASSERT_NE(w, words.end()) << artist.toStdString();
            EXPECT_EQ(w->page, page);
            EXPECT_NEAR(w->box.left(), label.left() + StickerSheet::PADDING_MM, 0.5) << artist.toStdString();
            EXPECT_NEAR(w->box.top(), label.top() + StickerSheet::PADDING_MM, 0.5) << artist.toStdString();
        }
        EXPECT_NO_FATAL_FAILURE(expect_words_apart_and_inside(words, c.grid));
    }
}

TEST(StickerSheet, EachQrCodeReadsBackAsItsReleaseAddressAndARecordWithoutOneHasNone)
{
    TempDir dir;
    const std::vector<PrintRecord> records{
        record("With", "Release", "A1", 249504, {PrintTrack{"A1", "t", "128", "A minor", "33⅓"}}),
        record("Without", "Release", "A2", std::nullopt, {PrintTrack{"A1", "t", "124", "C major", "45"}}),
        record("Long", "Id", "A3", 987654321012LL, {}),
    };
    for (const LabelGrid& grid : {print::a4_3x8(), print::letter_3x10()}) {
        const QString pdf = write(StickerSheet(grid, 0, records), dir, "qr.pdf");
        const QString png = QString::fromStdString((dir.path() / "qr").string());
        run_tool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdf, png});
        QStringList read = run_tool(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"),
                                                           QStringLiteral("-Sdisable"), QStringLiteral("-Sqrcode.enable"),
                                                           png + QStringLiteral(".png")})
                               .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        read.sort();
        EXPECT_EQ(read, (QStringList{QStringLiteral("https://www.discogs.com/release/249504"),
                                     QStringLiteral("https://www.discogs.com/release/987654321012")}));
    }
}

// Records as they may come from a hostile library, and the Hungarian heads, on both
// sheets: laid out without a word past its sticker or over another.
TEST(StickerSheet, HostileRecordsAndHungarianHeadsStayInsideTheirOwnPlaces)
{
    TempDir dir;
    std::vector<PrintTrack> forty;
    for (int i = 1; i <= 40; ++i)
        forty.push_back(PrintTrack{QStringLiteral("T%1").arg(i), "t", "128", "F-sharp minor", "33⅓"});
    QString zalgo = QStringLiteral("Z");
    for (int i = 0; i < 300; ++i)
        zalgo += QChar(0x0300 + i % 0x60);
    const std::vector<PrintRecord> records{
        record(QString(1 << 20, QLatin1Char('M')), QString(1 << 20, QChar(0x00E9)), QString(1 << 20, QLatin1Char('L')),
               1, {PrintTrack{QString(5000, QLatin1Char('9')), "t", QString(5000, QLatin1Char('1')),
                              QString(5000, QLatin1Char('K')), QString(5000, QLatin1Char('3'))}}),
        record(QString(), QString(), QString(), std::nullopt, {PrintTrack{}}),
        record(QStringLiteral("Line\nbreak\ttab\r\nand\x01" "bell"), QString::fromUtf8("Nul\0byte", 8),
               QStringLiteral("\x7f\x1b[31m"), 2, {}),
        record(QStringLiteral("Forty"), QStringLiteral("Tracks"), QStringLiteral("Shelf"), 3, forty),
        record(QStringLiteral("שלום עולם ואהבה גדולה מאוד מאוד ארוכה"), QStringLiteral("مرحبا بالعالم الجميل الطويل جدا جدا"),
               QStringLiteral("\u202Eevil override"), 4, {PrintTrack{"A1", "t", "128", "מז׳ור", "45"}}),
        record(zalgo, QStringLiteral("e\u0301\u0302\u0303\u0304 family \U0001F468\u200D\U0001F469\u200D\U0001F467 x"),
               QString(), std::nullopt, {}),
    };
    for (const bool hungarian : {false, true})
        for (const LabelGrid& grid : {print::a4_3x8(), print::letter_3x10()}) {
            SCOPED_TRACE(hungarian ? "hu" : "en");
            SCOPED_TRACE(grid.paper == print::Paper::A4 ? "A4" : "Letter");
            const print::StickerTexts texts = hungarian ? hungarian_texts() : print::StickerTexts{};
            const QString pdf = write(StickerSheet(grid, 0, records, texts), dir, "hostile.pdf");
            const std::vector<Word> words = words_of(pdf);
            EXPECT_NO_FATAL_FAILURE(expect_words_apart_and_inside(words, grid));

            // The heads are whole on every sticker that shows the table.
            for (const QString& head : {texts.position, texts.key, texts.speed})
                EXPECT_TRUE(std::any_of(words.begin(), words.end(), [&](const Word& w) { return w.text == head; }))
                    << head.toStdString();
            // The forty tracks: those that fit, then "+N" for the rest.
            int shown = 0;
            QString more;
            for (const Word& w : words) {
                if (slot_of(grid, w) != 3)
                    continue;
                if (w.text.contains(QRegularExpression(QStringLiteral("^T[0-9]+$"))))
                    ++shown;
                if (w.text.startsWith(QLatin1Char('+')))
                    more = w.text;
            }
            EXPECT_GE(shown, 2);
            EXPECT_EQ(more, QStringLiteral("+%1").arg(40 - shown));
            // A long text ends in "…" on its line; an empty one shows "—".
            EXPECT_TRUE(std::any_of(words.begin(), words.end(), [](const Word& w) {
                return w.text.startsWith(QLatin1String("MMM")) && w.text.endsWith(QChar(0x2026));
            }));
            EXPECT_GE(std::count_if(words.begin(), words.end(), [](const Word& w) { return w.text == QChar(0x2014); }), 2);
        }
}

TEST(StickerText, LinesAreMadeSafeAndShortenedOnlyAtClusterBoundaries)
{
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("  Line\nbreak\t\ttab\r\nend  "), QStringLiteral("Line break tab end")},
        {QString::fromUtf8("Nul\0byte\x01\x7f!", 11), QStringLiteral("Nul byte !")},
        {QStringLiteral("e\u0301 \U0001F468\u200D\U0001F469"), QStringLiteral("e\u0301 \U0001F468\u200D\U0001F469")},
        {QStringLiteral("a") + QString(30, QChar(0x0301)), QStringLiteral("a\u0301\u0301")},
        {QString(1 << 20, QLatin1Char('x')), QString(print::MAX_CLUSTERS, QLatin1Char('x')) + QChar(0x2026)},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(print::sticker_line_text(c.in), c.out) << c.in.left(40).toStdString();

    // Shortened to widths from nothing to the whole: always at a cluster's boundary and
    // never wider than asked.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(7);
    QImage device(10, 10, QImage::Format_RGB32);
    device.setDotsPerMeterX(11811);  // 300 dpi
    device.setDotsPerMeterY(11811);
    for (const QString& text : {QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301 Be\u0308a\u0308t"),
                               QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467 family \U0001F1ED\U0001F1FA flag"),
                               QStringLiteral("שלום עולם ואהבה")}) {
        const QFontMetricsF metrics(font, &device);
        for (double width = 0; width <= metrics.horizontalAdvance(text) + 1; width += 3) {
            const QString shown = print::fit_text(text, font, width, &device);
            EXPECT_LE(metrics.horizontalAdvance(shown), width + 0.01);
            if (shown == text || shown.isEmpty())
                continue;
            ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            const QString kept = shown.chopped(1);
            ASSERT_TRUE(text.startsWith(kept)) << shown.toStdString();
            QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
            clusters.setPosition(kept.size());
            EXPECT_TRUE(clusters.isAtBoundary()) << "cut inside a cluster: " << shown.toStdString();
        }
    }
}

TEST(QrCode, EncodesThroughLibqrencodeIntoASquareOfModules)
{
    const print::QrCode code = print::QrCode::encode(print::release_address(249504).toUtf8());
    EXPECT_EQ(code.size(), 29);  // version 3 holds the address at level M
    // The three finder patterns: dark corners, a light ring inside them.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{28, 0}, std::pair{0, 28}})
        EXPECT_TRUE(code.dark(x, y));
    EXPECT_FALSE(code.dark(1, 1));
    EXPECT_TRUE(code.dark(3, 3));
    EXPECT_THROW(print::QrCode::encode(QByteArray(8000, 'x')), print::PrintError);
}
