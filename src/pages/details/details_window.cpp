// The details window of one track and the plain release summary window.

#include "app/vinyl_app.h"

void VinylApp::show_track_details(std::int64_t /*track_id*/) {}

void VinylApp::show_discogs_details(std::int64_t /*track_id*/) {}
