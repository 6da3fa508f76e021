#pragma once
// The library page's "CSV ▾" menu: the current listing (search and filters applied)
// exported as a CSV file, and a CSV file imported after its preview. Event thread only.

#include <cstdint>
#include <functional>
#include <vector>

class AppServices;
class Navigator;
class QPoint;

// Opens the menu (object name "library_sheet_menu") at `where`; `listed` gives the
// tracks listed now, in the order shown.
void show_library_sheet_menu(AppServices& services, Navigator& nav, const QPoint& where,
                             std::function<std::vector<std::int64_t>()> listed);
