// The Settings page's collection operations: copy the database to a file, import
// one from another computer (validated, after a dated backup), and reset it.

#include "pages/settings/settings_page.h"

#include "app/app_services.h"
#include "app/navigator.h"
#include "platform/dialogs.h"
#include "store/transfer.h"

#include <QDate>
#include <QDir>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A leading "~" is the user's home folder.
fs::path expand_home(const QString& chosen, const fs::path& home)
{
    if (chosen == QLatin1String("~"))
        return home;
    // With the home folder /home/user, "~/Music/a.db" becomes /home/user/Music/a.db. Both
    // characters are dropped because joining a path that starts with a slash would discard the
    // home folder. A form such as "~other/a.db" is left as typed.
    if (chosen.startsWith(QLatin1String("~/")))
        return home / chosen.mid(2).toStdString();
    return fs::path(chosen.toStdString());
}

}  // namespace

void SettingsPage::export_database()
{
    Dialogs& dialogs = services_.dialogs();
    const std::optional<QString> chosen =
        dialogs.save_file(nav_.main_window(), services_.tr("Database export"), export_file_name(QDate::currentDate()),
                          "SQLite database (*.db);;All files (*.*)");
    if (!chosen || chosen->isEmpty())
        return;
    fs::path target = expand_home(*chosen, services_.env().home_dir);
    if (target.extension().empty())
        target += ".db";  // the dialog's default extension
    try {
        services_.collection().export_to(target);
    } catch (const ActiveDatabaseError& e) {
        dialogs.message(nav_.main_window(), MessageKind::Error, services_.tr("Export failed"),
                        QString::fromUtf8(e.what()));
        return;
    } catch (const std::exception& e) {
        dialogs.message(nav_.main_window(), MessageKind::Error, services_.tr("Export failed"),
                        QString::fromUtf8(e.what()));
        return;
    }
    dialogs.message(nav_.main_window(), MessageKind::Info, services_.tr("Database copied"),
                    services_.tr("Database file saved to:") + "\n" + QString::fromStdString(target.string()));
}

void SettingsPage::import_database()
{
    Dialogs& dialogs = services_.dialogs();
    const std::optional<QString> chosen =
        dialogs.open_file(nav_.main_window(), services_.tr("Database import"),
                          "SQLite database (*.db *.sqlite *.sqlite3);;All files (*.*)");
    if (!chosen || chosen->isEmpty())
        return;
    const fs::path source = expand_home(*chosen, services_.env().home_dir);
    try {
        services_.collection().check_import_source(source);
    } catch (const ActiveDatabaseError& e) {
        dialogs.message(nav_.main_window(), MessageKind::Error, services_.tr("Invalid database"),
                        QString::fromUtf8(e.what()));
        return;
    } catch (const LibraryValidationError& e) {
        // The rule the file broke, in the interface's language where it has a translation.
        dialogs.message(nav_.main_window(), MessageKind::Error, services_.tr("Invalid database"),
                        services_.tr("The selected file is not a valid Morvel Vinyl Library database.") + "\n\n" +
                            services_.tr(QString::fromUtf8(e.what())));
        return;
    } catch (const std::exception& e) {
        dialogs.message(nav_.main_window(), MessageKind::Error, services_.tr("Invalid database"),
                        services_.tr("The selected file is not a valid Morvel Vinyl Library database.") + "\n\n" +
                            QString::fromUtf8(e.what()));
        return;
    }
    if (!dialogs.ask_yes_no(
            nav_.main_window(), services_.tr("Database import"),
            services_.tr("This replaces your entire local vinyl collection, including stored Discogs "
                         "information. The collections are NOT merged. Your language and theme settings "
                         "will stay unchanged. A dated backup of the current database will be made first. "
                         "Continue?"),
            QuestionIcon::Question, DefaultAnswer::No))
        return;

    AppServices& services = services_;  // the page is rebuilt below
    Navigator& nav = nav_;
    ImportResult result;
    try {
        result = services.collection().import_from(source);
    } catch (const ImportError& e) {
        QString text = QString::fromUtf8(e.what());
        if (e.stage == ImportError::Stage::RestoreFailed) {
            if (e.reopened == ImportError::Reopened::DatabasePath)
                text += "\nThe imported collection is open now.";
            else if (e.reopened == ImportError::Reopened::Backup)
                text += "\nThe previous collection is open now, from its backup.";
            else
                text += "\nNo collection could be opened; restart the application.";
        }
        dialogs.message(nav.main_window(), MessageKind::Error, services.tr("Import failed"), text);
        if (e.stage != ImportError::Stage::BeforeSwap)
            nav.forget_collection_state();
        return;
    } catch (const std::exception& e) {
        dialogs.message(nav.main_window(), MessageKind::Error, services.tr("Import failed"),
                        QString::fromUtf8(e.what()));
        return;
    }
    nav.forget_collection_state();
    dialogs.message(nav.main_window(), MessageKind::Info, services.tr("Database imported"),
                    services.tr("Database imported successfully. Previous collection backed up to:") + "\n" +
                        QString::fromStdString(result.backup_path.string()));
}

void SettingsPage::reset_database()
{
    Dialogs& dialogs = services_.dialogs();
    if (!dialogs.ask_yes_no(
            nav_.main_window(), services_.tr("Reset database — permanent deletion"),
            services_.tr("WARNING: This will permanently delete your entire vinyl collection and all saved "
                         "Discogs metadata. NO AUTOMATIC BACKUP WILL BE CREATED. If you have not used Copy "
                         "database to make your own backup, your data will be lost. This cannot be undone. "
                         "Continue?"),
            QuestionIcon::Warning, DefaultAnswer::No))
        return;
    const std::optional<QString> answer =
        dialogs.ask_text(nav_.main_window(), services_.tr("Final confirmation"),
                         services_.tr("Type RESET to permanently erase the database. Cancel to keep your collection."));
    if (!answer || *answer != QLatin1String("RESET"))
        return;
    AppServices& services = services_;
    Navigator& nav = nav_;
    try {
        services.collection().reset();
    } catch (const std::exception& e) {
        dialogs.message(nav.main_window(), MessageKind::Error, services.tr("Reset failed"),
                        QString::fromUtf8(e.what()));
        return;
    }
    nav.forget_collection_state();
    dialogs.message(nav.main_window(), MessageKind::Info, services.tr("Database reset"),
                    services.tr("Database has been reset. No backup was created."));
}
