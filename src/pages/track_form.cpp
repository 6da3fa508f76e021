// The single-track form: add, edit and delete one track.

#include "app/vinyl_app.h"

#include <QVBoxLayout>

void VinylApp::show_add(bool editing)
{
    if (!editing)
        edit_id.reset();
    set_active("add");
    heading(editing ? "Edit Track" : "Add New Track",
            "Enter track details here. Your collection is on a separate page.");
    main_layout->addStretch(1);
}

void VinylApp::edit_track(std::int64_t track_id)
{
    edit_id = track_id;
    show_add(true);
}
