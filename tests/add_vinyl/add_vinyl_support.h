#pragma once
// The Add Vinyl page in a test window: typing into its fields and waiting for lookups.

#include "app/action_button.h"
#include "pages/add_vinyl/add_vinyl_page.h"
#include "support/test_app.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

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

// Fills row `index` (from 0), adding rows as needed.
inline void fill_row(AddVinylPage* page, std::size_t index, const QString& title, const QString& bpm = {},
                     const QString& side = {})
{
    while (page->vinyl_track_rows.size() <= index)
        page->add_vinyl_track_row();
    auto& fields = page->vinyl_track_rows[index].fields;
    fields.at("title")->setText(title);
    fields.at("bpm")->setText(bpm);
    fields.at("side")->setText(side);
}

inline void press(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
    process_events();
}
