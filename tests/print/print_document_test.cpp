// The way from a document to a PDF file: pages in order, text where it was painted
// (in millimetres from the paper's corner), and a failed write that keeps the old file.

#include "print/print_document.h"

#include "support/temp_dir.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class TwoPages : public print::PrintDocument {
public:
    QPageLayout page_layout() const override
    {
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                           QPageLayout::Millimeter);
    }
    int page_count() const override { return 2; }
    void paint_page(QPainter& painter, int index, const print::PageCanvas& canvas) const override
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(10);
        painter.setFont(font);
        // Inside the margin on purpose: the document paints from the paper's corner.
        painter.drawText(QPointF(canvas.px(5), canvas.px(8)), QStringLiteral("corner-%1").arg(index + 1));
        painter.drawText(QPointF(canvas.px(100), canvas.px(150)), QStringLiteral("middle-%1").arg(index + 1));
    }
    QString title() const override { return QStringLiteral("Two pages"); }
};

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

TEST(PrintDocument, WritesEveryPageInOrderWithTextWhereItWasPainted)
{
    TempDir dir;
    const QString pdf = QString::fromStdString((dir.path() / "two.pdf").string());
    print::write_pdf(TwoPages(), pdf);

    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    const auto first = text.indexOf(QStringLiteral("corner-1"));
    const auto second = text.indexOf(QStringLiteral("corner-2"));
    ASSERT_GE(first, 0) << text.toStdString();
    ASSERT_GT(second, text.indexOf(QStringLiteral("middle-1")));
    EXPECT_TRUE(text.contains(QStringLiteral("middle-2")));
    EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {pdf}).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));

    // The words' boxes, in points from the paper's top-left corner: 5 mm and 100 mm
    // from the left edge (a baseline at 8 mm puts the box's top above it).
    const QString boxes = run(QStringLiteral("pdftotext"),
                              {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                               QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    const auto x_min_of = [&](const QString& word) {
        const auto at = boxes.indexOf(QStringLiteral(">%1<").arg(word));
        const auto start = boxes.lastIndexOf(QStringLiteral("xMin=\""), at) + 6;
        return boxes.mid(start, boxes.indexOf(QLatin1Char('"'), start) - start).toDouble() * 25.4 / 72.0;
    };
    EXPECT_NEAR(x_min_of(QStringLiteral("corner-1")), 5.0, 0.5) << boxes.toStdString();
    EXPECT_NEAR(x_min_of(QStringLiteral("middle-1")), 100.0, 0.5);
}

TEST(PrintDocument, AFailedWriteReportsTheReasonAndKeepsTheEarlierFile)
{
    TempDir dir;
    const auto existing = dir.path() / "kept.pdf";
    {
        std::ofstream(existing) << "earlier";
    }
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const bool root_ignores_permissions = std::ofstream(dir.path() / "probe").good();
    if (!root_ignores_permissions) {
        EXPECT_THROW(print::write_pdf(TwoPages(), QString::fromStdString(existing.string())), print::PrintError);
        std::ifstream in(existing);
        std::string kept;
        std::getline(in, kept);
        EXPECT_EQ(kept, "earlier");
    }
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    // A folder that does not exist fails the same way, whoever runs the test.
    EXPECT_THROW(print::write_pdf(TwoPages(), QString::fromStdString((dir.path() / "none" / "x.pdf").string())),
                 print::PrintError);
}
