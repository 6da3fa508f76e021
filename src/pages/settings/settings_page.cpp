#include "pages/settings/settings_page.h"

#include "app/vinyl_app.h"

#include <QVBoxLayout>

void VinylApp::show_settings()
{
    set_active("settings");
    heading("Settings", "Choose the app's appearance and display language.");
    place_page(new SettingsPage(*this, main));
}

SettingsPage::SettingsPage(VinylApp& app, QWidget* parent) : QWidget(parent), app_(app)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
}
