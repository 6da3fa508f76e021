#pragma once
// The saved confirmation: a small modal window over the main window, in the user's
// language, closed by its button, Return or Escape. `kind` is "track" or "album".

#include <QString>

class VinylApp;

void show_saved_dialog(VinylApp& app, const QString& kind);
