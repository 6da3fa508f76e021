// A sheet of 24 sleeve stickers (A4, 3 × 8) rendered to a PDF file, each with its
// artist, album, location, a table of six tracks and a QR code: --runs renders, the
// median printed with the figure it is held to (200 ms). With --keep=<folder> it also
// writes the sheet in English and in Hungarian there (stickers-en.pdf, stickers-hu.pdf,
// and a Letter sheet from a partly used one) to look at.
//
//   sticker_sheet_bench [--runs=15] [--keep=<folder>]

#include "app/i18n/ui_text.h"
#include "print/sticker_sheet.h"
#include "support/measure.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

using bench_tool::option;

std::vector<print::PrintRecord> sample_records(int count)
{
    static const char* const KEYS[] = {"A minor", "F♯ minor", "C major", "E♭ major", "B minor", "G major"};
    std::vector<print::PrintRecord> out;
    for (int i = 0; i < count; ++i) {
        print::PrintRecord r;
        r.artist = i % 5 == 0 ? QStringLiteral("The Extraordinarily Long Named Orchestra of Sound %1").arg(i)
                              : QStringLiteral("Artist %1").arg(i);
        r.album = QStringLiteral("Album number %1 (Remastered Deluxe Edition)").arg(i);
        r.location = QStringLiteral("Shelf %1 / %2").arg(QChar(QLatin1Char('A' + i % 6))).arg(i / 6 + 1);
        r.mixed_locations = i % 7 == 3;
        if (i % 4 != 2)
            r.release_id = 1000000 + i * 7919;
        const int tracks = i % 6 == 1 ? 12 : 6;
        for (int t = 0; t < tracks; ++t)
            r.tracks.push_back(print::PrintTrack{QStringLiteral("%1%2").arg(QChar(QLatin1Char('A' + t / 3))).arg(t % 3 + 1),
                                                 QStringLiteral("Track %1").arg(t),
                                                 t == 4 ? QString() : QString::number(118 + (i + t) % 15),
                                                 QString::fromUtf8(KEYS[(i + t) % 6]), t % 2 ? "45" : "33⅓"});
        out.push_back(std::move(r));
    }
    return out;
}

print::StickerTexts texts_in(const QString& language)
{
    print::StickerTexts t;
    t.title = ui_text(t.title, language);
    t.position = ui_text(t.position, language);
    t.tempo = ui_text(t.tempo, language);
    t.key = ui_text(t.key, language);
    t.speed = ui_text(t.speed, language);
    t.mixed = ui_text(t.mixed, language);
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const char* runs_text = option(argc, argv, "--runs");
    const int runs = runs_text ? std::max(1, std::atoi(runs_text)) : 15;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("stickers.pdf"));
    const std::vector<print::PrintRecord> records = sample_records(24);

    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        // The sheet is made from the records as the dialog makes it, then written.
        print::write_pdf(print::StickerSheet(print::a4_3x8(), 0, records), pdf);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("24-sticker A4 sheet to PDF: median %.1f ms over %d runs (min %.1f, max %.1f); target <= 200 ms\n",
                ms[ms.size() / 2], runs, ms.front(), ms.back());

    if (const char* keep = option(argc, argv, "--keep")) {
        const QString folder = QString::fromUtf8(keep);
        for (const char* language : {"en", "hu"}) {
            const QString lang = QString::fromLatin1(language);
            print::write_pdf(print::StickerSheet(print::a4_3x8(), 0, records, texts_in(lang)),
                             folder + QStringLiteral("/stickers-%1.pdf").arg(lang));
            print::write_pdf(print::StickerSheet(print::letter_3x10(), 17, sample_records(16), texts_in(lang)),
                             folder + QStringLiteral("/stickers-letter-%1.pdf").arg(lang));
        }
        std::printf("sheets written to %s\n", keep);
    }
    return 0;
}
