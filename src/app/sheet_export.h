#pragma once
// The CSV export as the pages start it: the file's name asked for through the Dialogs
// seam, the file written (app/collection_sheet.h), and the outcome shown in the user's
// language. Event thread only.

#include <QString>

#include <cstdint>
#include <vector>

class AppServices;
class QWidget;

// Asks for a file name (`title` suggests it), writes the tracks' rows in the order given
// and says how many were written. False when the user cancelled or it failed (and was
// told).
bool export_sheet(AppServices& services, QWidget* owner, const std::vector<std::int64_t>& track_ids,
                  const QString& title);
