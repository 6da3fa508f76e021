#pragma once
// The Add Vinyl page in a test window: typing into its fields and waiting for lookups.

#include "app/action_button.h"
#include "app/form_widgets.h"
#include "app/i18n/localized_label.h"
#include "app/tap_button.h"
#include "pages/add_vinyl/add_vinyl_page.h"
#include "support/test_app.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// A Discogs document of tests/fixtures/discogs.
inline std::string fixture(const std::string& name)
{
    std::ifstream in(std::string(MORVEL_TEST_FIXTURES) + "/discogs/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline AddVinylPage* vinyl_page(VinylApp& app)
{
    return app.page<AddVinylPage>();
}

// One track row of the album form as the page lays it out.
struct ShownTrackRow {
    QPointer<TrackRowFrame> frame;
    std::map<QString, QLineEdit*> fields;  // "title", "bpm", "side", "key"
    QPointer<TapButton> tap;               // inside the BPM field
};

// The track rows in the page's track list, top to bottom; rows removed and waiting to
// be deleted are no longer in it.
inline std::vector<ShownTrackRow> track_rows(const AddVinylPage* page)
{
    std::vector<ShownTrackRow> rows;
    const auto* container = page->findChild<QWidget*>("vinyl_track_container");
    if (!container || !container->layout())
        return rows;
    const QLayout* layout = container->layout();
    for (int i = 0; i < layout->count(); ++i) {
        auto* frame = dynamic_cast<TrackRowFrame*>(layout->itemAt(i)->widget());
        if (!frame)
            continue;
        ShownTrackRow row;
        row.frame = frame;
        for (const char* key : {"title", "bpm", "side", "key"})
            row.fields[QString::fromLatin1(key)] =
                frame->findChild<QLineEdit*>(QStringLiteral("vinyl_row_") + key, Qt::FindDirectChildrenOnly);
        row.tap = dynamic_cast<TapButton*>(frame->findChild<QWidget*>("tap_button"));
        rows.push_back(row);
    }
    return rows;
}

// The album field `key`: "artist", "album" or "genre".
inline QLineEdit* meta_field(const AddVinylPage* page, const QString& key)
{
    return page->findChild<QLineEdit*>("vinyl_" + key);
}

// The speed toggle of `speed` ("33⅓" or "45").
inline QLabel* rpm_toggle(const AddVinylPage* page, const QString& speed)
{
    return page->findChild<QLabel*>("vinyl_rpm_" + speed);
}

inline QLabel* page_label(const QWidget* page, const char* name)
{
    return page->findChild<QLabel*>(name);
}

inline QLineEdit* page_entry(const QWidget* page, const char* name)
{
    return page->findChild<QLineEdit*>(name);
}

// The candidates' list of a pressing dialog.
inline QListWidget* pressing_list(const QWidget* dialog)
{
    return dialog->findChild<QListWidget*>("pressing_list");
}

// Fills row `index` (from 0), adding rows as needed.
inline void fill_row(AddVinylPage* page, std::size_t index, const QString& title, const QString& bpm = {},
                     const QString& side = {}, const QString& key = {})
{
    while (track_rows(page).size() <= index)
        page->add_vinyl_track_row();
    auto fields = track_rows(page)[index].fields;
    fields.at("title")->setText(title);
    fields.at("bpm")->setText(bpm);
    fields.at("side")->setText(side);
    fields.at("key")->setText(key);
}

inline void press(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
    process_events();
}
