#include "app/action_button.h"
#include "app/i18n/localized_label.h"
#include "app/palette.h"
#include "support/test_app.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(Shell, StartsOnTheLibraryWithItsEntrySelected)
{
    TestApp t;
    VinylApp& app = t.start();
    EXPECT_EQ(app.section, "library");
    EXPECT_EQ(app.windowTitle(), "Morvel Vinyl Library");
    const auto& entry = app.nav_entries.at("library");
    EXPECT_EQ(entry.stripe->palette().color(QPalette::Window), colors::RED);
    EXPECT_EQ(entry.container->palette().color(QPalette::Window), colors::HOVER);
    EXPECT_EQ(entry.label->palette().color(QPalette::WindowText), colors::TEXT);
    const auto& other = app.nav_entries.at("settings");
    EXPECT_EQ(other.stripe->palette().color(QPalette::Window), colors::SIDEBAR);
    EXPECT_EQ(other.label->palette().color(QPalette::WindowText), colors::MUTED);
    EXPECT_TRUE(app.dj_mode_button->isVisible());
}
