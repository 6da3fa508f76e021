// The Settings page's collection operations: copy the database to a file, import
// one from another computer (validated, after a dated backup), and reset it.

#include "pages/settings/settings_page.h"

#include "app/vinyl_app.h"
#include "platform/dialogs.h"
#include "store/kept_listing.h"
#include "store/transfer.h"

#include <QDate>
#include <QDir>

#include <SQLiteCpp/Database.h>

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
    Dialogs& dialogs = app_.dialogs();
    const std::optional<QString> chosen =
        dialogs.save_file(&app_, app_.tr("Database export"), export_file_name(QDate::currentDate()),
                          "SQLite database (*.db);;All files (*.*)");
    // No value means the dialog was cancelled; an empty name is treated the same way, without a
    // message.
    if (!chosen || chosen->isEmpty())
        return;
    fs::path target = expand_home(*chosen, app_.env.home_dir);
    // Only a name without any extension is completed: "records" becomes "records.db", while
    // "records.bak" stays as it is.
    if (target.extension().empty())
        target += ".db";  // the dialog's default extension
    // The connection is dereferenced below, so a closed database has to be caught here.
    if (!app_.conn) {
        dialogs.message(&app_, MessageKind::Error, app_.tr("Export failed"), "The database is closed.");
        return;
    }
    // The leading :: selects the free function; without it the name would resolve to this method,
    // which takes no arguments.
    try {
        ::export_database(*app_.conn, app_.paths.DB_PATH, target);
    } catch (const ActiveDatabaseError& e) {
        dialogs.message(&app_, MessageKind::Error, app_.tr("Export failed"), QString::fromUtf8(e.what()));
        return;
    } catch (const std::exception& e) {
        dialogs.message(&app_, MessageKind::Error, app_.tr("Export failed"), QString::fromUtf8(e.what()));
        return;
    }
    dialogs.message(&app_, MessageKind::Info, app_.tr("Database copied"),
                    app_.tr("Database file saved to:") + "\n" + QString::fromStdString(target.string()));
}

void SettingsPage::import_database()
{
    Dialogs& dialogs = app_.dialogs();
    const std::optional<QString> chosen =
        dialogs.open_file(&app_, app_.tr("Database import"), "SQLite database (*.db *.sqlite *.sqlite3);;All files (*.*)");
    if (!chosen || chosen->isEmpty())
        return;
    const fs::path source = expand_home(*chosen, app_.env.home_dir);
    try {
        // The file is checked before the user is asked to confirm, so an unusable one is refused
        // without the question about replacing the collection.
        check_import_source(source, app_.paths.DB_PATH);
    } catch (const ActiveDatabaseError& e) {
        // Shown with its own text alone, without the sentence about an invalid file that other
        // failures get.
        dialogs.message(&app_, MessageKind::Error, app_.tr("Invalid database"), QString::fromUtf8(e.what()));
        return;
    } catch (const std::exception& e) {
        dialogs.message(&app_, MessageKind::Error, app_.tr("Invalid database"),
                        app_.tr("The selected file is not a valid Morvel Vinyl Library database.") + "\n\n" +
                            QString::fromUtf8(e.what()));
        return;
    }
    // Nothing has been changed up to this point, so answering No simply ends the import.
    if (!dialogs.ask_yes_no(&app_, app_.tr("Database import"),
                            app_.tr("This replaces your entire local vinyl collection, including stored Discogs "
                                    "information. The collections are NOT merged. Your language and theme settings "
                                    "will stay unchanged. A dated backup of the current database will be made first. "
                                    "Continue?"),
                            QuestionIcon::Question, DefaultAnswer::No))
        return;

    VinylApp& app = app_;  // the page is rebuilt below
    ImportResult result;
    // Whatever the outcome, the connection may be a new one, on another file.
    app.kept_listing().replace();
    try {
        // The connection holder itself is passed, not the database inside it as in the export,
        // because the import may leave the application with a different connection.
        result = ::import_database(app.conn, app.paths.DB_PATH, app.paths.BACKUP_DIR, source);
    } catch (const ImportError& e) {
        QString text = QString::fromUtf8(e.what());
        // At this stage the import failed and so did putting the old collection back, so the
        // message adds which database is open now, if any.
        if (e.stage == ImportError::Stage::RestoreFailed) {
            if (e.reopened == ImportError::Reopened::DatabasePath)
                text += "\nThe imported collection is open now.";
            else if (e.reopened == ImportError::Reopened::Backup)
                text += "\nThe previous collection is open now, from its backup.";
            else
                text += "\nNo collection could be opened; restart the application.";
        }
        dialogs.message(&app, MessageKind::Error, app.tr("Import failed"), text);
        // A failure before the swap leaves the collection as it was, so what the application
        // remembers about it still holds. After any later stage the data may differ, and that
        // state has to go.
        if (e.stage != ImportError::Stage::BeforeSwap)
            app.forget_collection_state();
        return;
    } catch (const std::exception& e) {
        dialogs.message(&app, MessageKind::Error, app.tr("Import failed"), QString::fromUtf8(e.what()));
        return;
    }
    // Dropped before the message appears, so the application does not keep state from the old
    // collection while the dialog is open.
    app.forget_collection_state();
    dialogs.message(&app, MessageKind::Info, app.tr("Database imported"),
                    app.tr("Database imported successfully. Previous collection backed up to:") + "\n" +
                        QString::fromStdString(result.backup_path.string()));
}

void SettingsPage::reset_database()
{
    Dialogs& dialogs = app_.dialogs();
    if (!dialogs.ask_yes_no(&app_, app_.tr("Reset database — permanent deletion"),
                            app_.tr("WARNING: This will permanently delete your entire vinyl collection and all saved "
                                    "Discogs metadata. NO AUTOMATIC BACKUP WILL BE CREATED. If you have not used Copy "
                                    "database to make your own backup, your data will be lost. This cannot be undone. "
                                    "Continue?"),
                            QuestionIcon::Warning, DefaultAnswer::No))
        return;
    // A second, typed confirmation: unlike the question before it, it cannot be passed by a single
    // key or click.
    const std::optional<QString> answer = dialogs.ask_text(
        &app_, app_.tr("Final confirmation"),
        app_.tr("Type RESET to permanently erase the database. Cancel to keep your collection."));
    // The comparison is exact and respects case, so "reset" cancels just as an empty answer does.
    if (!answer || *answer != QLatin1String("RESET"))
        return;
    VinylApp& app = app_;
    try {
        // Thrown inside the try so that a closed database is reported by the same "Reset failed"
        // message as any other failure.
        if (!app.conn)
            throw std::runtime_error("The database is closed.");
        // Comes after the connection check, so a closed database leaves the kept listing alone,
        // and before the reset, so the listing is replaced even if the reset then fails.
        app.kept_listing().replace();
        ::reset_database(*app.conn);
    } catch (const std::exception& e) {
        dialogs.message(&app, MessageKind::Error, app.tr("Reset failed"), QString::fromUtf8(e.what()));
        return;
    }
    // Reached only when the reset succeeded; after a failure the remembered state is kept.
    app.forget_collection_state();
    dialogs.message(&app, MessageKind::Info, app.tr("Database reset"),
                    app.tr("Database has been reset. No backup was created."));
}
