// The library page: the collection table with its search and filters.

#include "app/vinyl_app.h"

#include <QVBoxLayout>

void VinylApp::show_library()
{
    set_active("library");
    heading("Vinyl Library", "Your vinyl records and tracks");
    main_layout->addStretch(1);
}

void VinylApp::populate_rows() {}
