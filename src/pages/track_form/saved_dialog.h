#pragma once
// The saved confirmation: a small modal window over the main window, in the user's
// language, closed by its button, Return or Escape. `kind` is "track" or "album".

#include <QString>

class AppServices;
class Navigator;

void show_saved_dialog(AppServices& services, Navigator& nav, const QString& kind);
