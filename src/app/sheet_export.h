#pragma once
// The CSV export as the pages start it: the file's name asked for through the Dialogs
// seam, the file written on a background job (app/sheet_jobs.h) while a small window over
// the main one shows how far it is, with a Cancel, and the outcome shown in the user's
// language. A cancelled export writes no file and leaves one already there as it was.
// Event thread only. Tests find the window by object name (sheet_export_window) and its
// line by sheet_progress_text and sheet_progress_cancel.

#include "app/sheet_jobs.h"

#include <QString>

#include <cstdint>
#include <vector>

class AppServices;
class Navigator;

// Asks for a file name (`title` suggests it) and starts writing the tracks' rows in the
// order given; says how many were written once done. False when the user cancelled the
// file dialog.
bool export_sheet(AppServices& services, Navigator& nav, const std::vector<std::int64_t>& track_ids,
                  const QString& title, sheet::StepHook hook = {});
