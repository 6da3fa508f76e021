// Printed lists read back from their PDF: the header and page number on every page, every
// row's fields in order, a record kept on one page where it fits, the paper asked for, and
// hostile texts shortened inside their columns.

#include "print/list_document.h"

#include "print/pdf_text.h"
#include "support/qt_print.h"
#include "support/temp_dir.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace {

std::vector<std::vector<QString>> record_lines(int record, int tracks)
{
    std::vector<std::vector<QString>> lines;
    for (int t = 0; t < tracks; ++t) {
        const QString pos = QStringLiteral("%1%2").arg(QChar(t < 3 ? 'A' : 'B')).arg(t % 3 + 1);
        if (t == 0) {
            lines.push_back({QString::number(record + 1), QStringLiteral("Artist%1").arg(record),
                             QStringLiteral("Album%1").arg(record), QStringLiteral("Shelf%1").arg(record % 7), pos,
                             QStringLiteral("Title%1x%2").arg(record).arg(t), QStringLiteral("12%1").arg(t),
                             QStringLiteral("A-moll")});
        } else {
            lines.push_back({QString(), QString(), QString(), QString(), pos,
                             QStringLiteral("Title%1x%2").arg(record).arg(t), QStringLiteral("12%1").arg(t),
                             QStringLiteral("C-dúr")});
        }
    }
    return lines;
}

std::shared_ptr<print::ListContent> crate_like(int records)
{
    auto content = std::make_shared<print::ListContent>();
    content->title = QStringLiteral("Saturday crate");
    content->date = QStringLiteral("2027-01-02");
    content->count = QStringLiteral("%1 records").arg(records);
    content->page_of = QStringLiteral("Page {page} of {pages}");
    content->tick_boxes = true;
    content->columns = {print::fixed_column("#", true),       print::text_column("Artist"),
                        print::text_column("Album"),          print::text_column("Location"),
                        print::fixed_column("Position"),      print::text_column("Track title"),
                        print::fixed_column("BPM", true),     print::fixed_column("Key")};
    for (int r = 0; r < records; ++r) {
        // One to six tracks a record, so that the page breaks fall at many places.
        content->blocks.push_back(print::ListBlock{record_lines(r, 1 + (r * 5) % 6), false});
    }
    return content;
}

// Every word of the body lies inside the column it starts in (no cell runs into the next).
void expect_words_inside_columns(const print::ListDocument& document, const std::vector<Word>& words,
                                 double body_top_mm)
{
    const auto& left = document.column_left_mm();
    const auto& width = document.column_width_mm();
    for (const Word& w : words) {
        if (w.y_min < body_top_mm || w.y_min > 297.0 - print::ListDocument::MARGIN_MM - 8.0) {
            continue;  // the header and the page number at the foot (of an A4 page)
        }
        std::size_t column = 0;
        for (std::size_t c = 0; c < left.size(); ++c) {
            if (w.x_min >= left[c] - 0.3) {
                column = c;
            }
        }
        EXPECT_LE(w.x_max, left[column] + width[column] - print::ListDocument::GAP_MM + 0.3)
            << w.text.left(40).toStdString() << " in column " << column;
    }
}

} // namespace

TEST(ListDocument, EveryPageHasTheHeaderAndItsNumberAndEveryRecordIsPrintedInOrderOnOnePage)
{
    TempDir dir;
    const auto content = crate_like(150);
    for (const auto& [paper, size] : {std::pair{print::Paper::A4, QStringLiteral("595 x 842 pts (A4)")},
                                      std::pair{print::Paper::Letter, QStringLiteral("612 x 792 pts (letter)")}}) {
        SCOPED_TRACE(size.toStdString());
        const print::ListDocument document(content, paper);
        const QString pdf = QString::fromStdString((dir.path() / "crate.pdf").string());
        print::write_pdf(document, pdf);
        const QString info = run_tool(QStringLiteral("pdfinfo"), {pdf});
        EXPECT_TRUE(info.contains(size)) << info.toStdString();
        const int pages = document.page_count();
        ASSERT_GT(pages, 3);
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))));

        QStringList page_texts = pdf_text(pdf).split(QLatin1Char('\f'));
        page_texts.removeAll(QString());
        ASSERT_EQ(page_texts.size(), pages);
        int record = 0;
        for (int p = 0; p < pages; ++p) {
            const QString& text = page_texts[p];
            EXPECT_TRUE(text.contains(QStringLiteral("Saturday crate"))) << p;
            EXPECT_TRUE(text.contains(QStringLiteral("2027-01-02"))) << p;
            EXPECT_TRUE(text.contains(QStringLiteral("150 records"))) << p;
            EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages))) << p;
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Artist\\s+Album\\s+Location\\s+Position\\s+"
                                                                        "Track title\\s+BPM\\s+Key"))))
                << p;
            // The records on this page, whole and in order: each one's fields in a row,
            // then its further tracks.
            qsizetype at = 0;
            while (record < 150) {
                const auto& lines = content->blocks[static_cast<std::size_t>(record)].lines;
                const qsizetype first = text.indexOf(QStringLiteral("Artist%1 ").arg(record), at);
                if (first < 0) {
                    break;
                }
                const QRegularExpression row(
                    QStringLiteral("%1\\s+Artist%2\\s+Album%2\\s+Shelf%3\\s+A1\\s+Title%2x0\\s+120\\s+A-moll")
                        .arg(record + 1)
                        .arg(record)
                        .arg(record % 7));
                const qsizetype line_start = text.lastIndexOf(QLatin1Char('\n'), first) + 1;
                const QString line = text.mid(line_start, text.indexOf(QLatin1Char('\n'), first) - line_start);
                EXPECT_TRUE(line.contains(row)) << line.toStdString();
                at = first;
                for (std::size_t t = 1; t < lines.size(); ++t) {
                    const qsizetype next = text.indexOf(QStringLiteral("Title%1x%2").arg(record).arg(t), at);
                    ASSERT_GT(next, at) << "record " << record << " track " << t << " not on page " << p;
                    at = next;
                }
                ++record;
            }
        }
        EXPECT_EQ(record, 150);  // every record, in order, none split across two pages
    }
}

TEST(ListDocument, ARecordLongerThanAPageGoesOnOverTheNextPages)
{
    auto content = crate_like(2);
    content->blocks[1].lines = record_lines(1, 130);
    const print::ListDocument document(content, print::Paper::A4);
    ASSERT_EQ(document.page_count(), 3);
    EXPECT_EQ(document.first_block_of_page(0), 0);
    EXPECT_EQ(document.first_block_of_page(1), 1);
    EXPECT_EQ(document.first_block_of_page(2), 1);

    TempDir dir;
    const QString pdf = QString::fromStdString((dir.path() / "long.pdf").string());
    print::write_pdf(document, pdf);
    const QString text = pdf_text(pdf);
    qsizetype at = 0;
    for (int t = 0; t < 130; ++t) {
        const qsizetype next = text.indexOf(QStringLiteral("Title1x%1 ").arg(t), at);
        ASSERT_GE(next, at) << t;
        at = next;
    }
}

TEST(ListDocument, HostileTextsAreShortenedInsideTheirColumns)
{
    auto content = crate_like(0);
    content->title = QString(1'000'000, QLatin1Char('T'));
    content->note = QStringLiteral("line\nbreak\ttab");
    const QString megabyte = QString(1'000'000, QLatin1Char('m'));
    // Emoji, combining marks and a right-to-left override at every cut; NULs and breaks.
    QString marks;
    for (int i = 0; i < 200; ++i) {
        marks += QString::fromUtf8("é̃😀\u202Eabc");
    }
    const QString controls = QString::fromUtf8("Bell\aNul") + QChar(0) + QStringLiteral("Line\nBreak\r\tEnd");
    content->blocks = {
        {{{QStringLiteral("1"), megabyte, megabyte, megabyte, megabyte, megabyte, megabyte, megabyte}}, false},
        {{{QStringLiteral("2"), marks, controls, QString(), QString(), marks, QString(), QString()}}, true},
        {{{QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString()}, {}}, false},
        {{}, false},
        {{{QStringLiteral("5"), QStringLiteral("Plain"), QStringLiteral("Short")}}, false},
    };
    const print::ListDocument document(content, print::Paper::A4);
    EXPECT_EQ(document.page_count(), 1);
    double right = 0;
    for (std::size_t c = 0; c < document.column_left_mm().size(); ++c) {
        right = std::max(right, document.column_left_mm()[c] + document.column_width_mm()[c]);
    }
    EXPECT_LE(right, 210.0 - print::ListDocument::MARGIN_MM + 0.01);

    TempDir dir;
    const QString pdf = QString::fromStdString((dir.path() / "hostile.pdf").string());
    print::write_pdf(document, pdf);
    const QString text = pdf_text(pdf);
    EXPECT_TRUE(text.contains(QString::fromUtf8("mmm…"))) << text.left(2000).toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("TTT…")));
    EXPECT_TRUE(text.contains(QStringLiteral("Bell Nul L"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("line break tab")));
    EXPECT_TRUE(text.contains(QStringLiteral("Plain")));
    EXPECT_FALSE(text.contains(QChar(0x202E)));
    EXPECT_FALSE(text.contains(QChar(QChar::ReplacementCharacter)));  // no emoji cut in half

    const std::vector<Word> words = pdf_words(pdf);
    ASSERT_FALSE(words.empty());
    // The title stops before the date, the date stays within the paper.
    for (const Word& w : words) {
        EXPECT_LE(w.x_max, 210.0 - print::ListDocument::MARGIN_MM + 0.3) << w.text.left(30).toStdString();
    }
    expect_words_inside_columns(document, words, 25.0);
}

TEST(ListDocument, HeadsKeepTheirWidthWhenTheTextColumnsGiveUpRoom)
{
    auto content = crate_like(0);
    content->columns.clear();
    content->tick_boxes = false;
    // Their heads fit the page together, the longest not in an equal share of it.
    const QStringList heads = {"Zeneszám címe", "Előadó neve", "Albumcím", "Lemezkiadó",
                               "Megjelenés",    "Műfaj",       "Megjegyzés", "Katalógusszám"};
    std::vector<QString> cells;
    for (const QString& head : heads) {
        content->columns.push_back(print::text_column(head));
        cells.push_back(QString(300, QLatin1Char('w')));
    }
    content->blocks.push_back({{cells}, false});
    const print::ListDocument document(content, print::Paper::A4);
    TempDir dir;
    const QString pdf = QString::fromStdString((dir.path() / "heads.pdf").string());
    print::write_pdf(document, pdf);
    const QString text = pdf_text(pdf);
    for (const QString& head : heads) {
        EXPECT_TRUE(text.contains(head)) << head.toStdString() << "\n" << text.toStdString();
    }
    EXPECT_TRUE(text.contains(QString::fromUtf8("ww…")));
    expect_words_inside_columns(document, pdf_words(pdf), 25.0);
}

TEST(ListDocument, PrintableLineKeepsWholeCharactersAndSaysWhenItCut)
{
    struct Case {
        QString text;
        int limit;
        QString line;
        bool cut;
    } cases[] = {
        {QString(), 5, QString(), false},
        {QStringLiteral("abc"), 5, QStringLiteral("abc"), false},
        {QStringLiteral("abcdef"), 3, QStringLiteral("abc"), true},
        {QString::fromUtf8("a😀b"), 2, QString::fromUtf8("a😀"), true},
        {QString::fromUtf8("e\u0301e\u0301e\u0301"), 2, QString::fromUtf8("e\u0301e\u0301"), true},
        {QStringLiteral("a\nb\tc") + QChar(0) + QStringLiteral("d"), 10, QStringLiteral("a b c d"), false},
        {QString::fromUtf8("\u202Eabc\u2066"), 10, QStringLiteral("abc"), false},
        {QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y"), 10, QStringLiteral("x\uFFFDy"), false},
        {QString(100'000, QLatin1Char('z')), 4, QStringLiteral("zzzz"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(20).toStdString());
        bool cut = false;
        EXPECT_EQ(print::printable_line(c.text, c.limit, &cut), c.line);
        EXPECT_EQ(cut, c.cut);
    }
}
