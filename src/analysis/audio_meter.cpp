// The live input level meter.

#include "app/vinyl_app.h"

void VinylApp::stop_audio_meter()
{
    // Signals the current meter thread; it ends on its own and is never waited for here.
    meter_stop->store(true);
}
