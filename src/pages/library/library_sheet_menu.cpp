#include "pages/library/library_sheet_menu.h"

#include "app/app_services.h"
#include "app/form_widgets.h"
#include "app/navigator.h"
#include "app/sheet_export.h"
#include "pages/library/sheet_import_window.h"

#include <QMenu>

void show_library_sheet_menu(AppServices& services, Navigator& nav, const QPoint& where,
                             std::function<std::vector<std::int64_t>()> listed)
{
    const Palette& colours = services.palette();
    auto* menu = new QMenu(nav.main_window());
    menu->setObjectName("library_sheet_menu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px 0; }"
                                       "QMenu::item { background: transparent; padding: 6px 22px; }"
                                       "QMenu::item:selected { background: %4; color: %2; }")
                            .arg(colours.FIELD.name(), colours.TEXT.name(), colours.BORDER.name(), colours.HOVER.name()));
    menu->setFont(ui_font(12));
    QAction* export_entry = menu->addAction(services.tr("Export listing as CSV…"));
    export_entry->setObjectName("library_sheet_export");
    // Both run once the menu has closed.
    QObject::connect(
        export_entry, &QAction::triggered, nav.main_window(),
        [&services, &nav, listed = std::move(listed)] {
            export_sheet(services, nav, listed(), services.tr("Your Library"));
        },
        Qt::QueuedConnection);
    QAction* import_entry = menu->addAction(services.tr("Import CSV…"));
    import_entry->setObjectName("library_sheet_import");
    QObject::connect(import_entry, &QAction::triggered, nav.main_window(), [&services, &nav] { open_sheet_import(services, nav); },
                     Qt::QueuedConnection);
    menu->popup(where);
}
