// The help window of each page.

#include "app/vinyl_app.h"

void VinylApp::show_help(const QString& /*section*/) {}
