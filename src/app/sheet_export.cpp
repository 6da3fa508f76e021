#include "app/sheet_export.h"

#include "app/app_services.h"
#include "app/collection_sheet.h"

bool export_sheet(AppServices& services, QWidget* owner, const std::vector<std::int64_t>& track_ids,
                  const QString& title)
{
    const QString caption = services.tr("Export as CSV");
    const std::optional<QString> path =
        services.dialogs().save_file(owner, caption, sheet::csv_file_name(title), services.tr("CSV files (*.csv)"));
    if (!path || path->isEmpty())
        return false;
    try {
        const int rows = sheet::export_tracks(services.collection().tracks(), services.collection().crates(), track_ids,
                                              *path);
        services.dialogs().message(owner, MessageKind::Info, caption,
                                   services.tr("Tracks written to {file}: {count}.")
                                       .replace(QStringLiteral("{count}"), QString::number(rows))
                                       .replace(QStringLiteral("{file}"), *path));
        return true;
    } catch (const sheet::SheetError& error) {
        services.dialogs().message(owner, MessageKind::Error, caption, sheet::problem_text(services.translator(), error.problem()));
    } catch (const std::exception& e) {
        services.dialogs().message(owner, MessageKind::Error, caption,
                                   services.tr("Could not read the library: {reason}")
                                       .replace(QStringLiteral("{reason}"), services.tr(QString::fromUtf8(e.what()))));
    }
    return false;
}
