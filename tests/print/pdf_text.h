#pragma once
// Reading a PDF back for the printing tests: its text as poppler lays it out, and its
// words with their boxes in millimetres from the paper's top-left corner.

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace {

inline QString run_tool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline QString pdf_text(const QString& pdf)
{
    return run_tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

// A word of the PDF with its box, in millimetres from the paper's top-left corner.
struct Word {
    QString text;
    int page = 0;
    double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

inline std::vector<Word> pdf_words(const QString& pdf)
{
    const QString boxes = run_tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<Word> out;
    int page = 0;
    qsizetype at = 0;
    static const QRegularExpression page_start(QStringLiteral("<page "));
    std::vector<qsizetype> page_offsets;
    for (auto it = page_start.globalMatch(boxes); it.hasNext();) {
        page_offsets.push_back(it.next().capturedStart());
    }
    for (auto it = word.globalMatch(boxes); it.hasNext();) {
        const auto m = it.next();
        at = m.capturedStart();
        while (page < static_cast<int>(page_offsets.size()) && page_offsets[static_cast<std::size_t>(page)] < at) {
            ++page;
        }
        const auto mm = [&](int i) { return m.captured(i).toDouble() * 25.4 / 72.0; };
        out.push_back(Word{m.captured(5), page, mm(1), mm(2), mm(3), mm(4)});
    }
    return out;
}

} // namespace
