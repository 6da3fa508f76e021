// The Settings page: language, theme, database transfer, software updates.

#include "app/vinyl_app.h"

#include <QVBoxLayout>

void VinylApp::show_settings()
{
    set_active("settings");
    heading("Settings", "Choose the app's appearance and display language.");
    main_layout->addStretch(1);
}
