// The BPM analyzer page.

#include "app/vinyl_app.h"

#include <QVBoxLayout>

void VinylApp::show_analyzer()
{
    set_active("analyzer");
    heading("BPM Analyzer", "Analyze audio from a compatible mixer or audio interface");
    // The stretch takes the height left over, so the heading stays at the top.
    main_layout->addStretch(1);
}
