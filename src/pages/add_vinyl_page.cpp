// The Add Vinyl page: a whole album at once.

#include "app/vinyl_app.h"

#include <QVBoxLayout>

void VinylApp::show_add_vinyl()
{
    set_active("vinyl");
    heading("Add Vinyl", "Enter album information once, then add each track below.");
    main_layout->addStretch(1);
}
