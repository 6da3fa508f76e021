#pragma once
// The CSV import's preview: the file's rows as the import would take them (new, already
// in the library, or refused with the reason), the counts, and one button that stores
// them. Nothing is stored before that button: the tracks of this program's own export
// in one transaction (the crates they name created where missing), the releases of a
// Discogs collection export handed to the collection import's window. A file refused as
// a whole shows why, and the button stays off. Not modal; deleted on close.
//
// The file is read on a background job (its own read-only connection to the library):
// the window opens at once with a progress line and a Cancel; the rows, the counts and
// the button come when the read is done. The button reads the file again on a job (to
// check that it is still as the preview saw it) and then stores the new tracks in one
// transaction on the event thread. Cancel, closing the window, or the window's
// rebuild (a new language or theme closes it with the other windows) stops the read at
// its next chunk. Tests find its parts by object name (sheet_import_window,
// sheet_import_table, sheet_import_summary, sheet_import_message, sheet_import_confirm,
// sheet_import_close, sheet_progress_text, sheet_progress_cancel).

#include "app/collection_sheet.h"
#include "app/sheet_jobs.h"

#include "platform/dialogs.h"

#include <QDialog>

class AppServices;
class Navigator;
class QFrame;
class QHBoxLayout;
class QLabel;
class QTableView;
class QVBoxLayout;
class SheetProgressLine;

class SheetImportWindow : public QDialog {
public:
    // The window of a preview already read.
    SheetImportWindow(AppServices& services, Navigator& nav, sheet::Preview preview);
    // The window of `path`, read on a job from now on (`hook`: see sheet::StepHook).
    SheetImportWindow(AppServices& services, Navigator& nav, const QString& path, sheet::StepHook hook = {});
    ~SheetImportWindow() override;

    const sheet::Preview& preview() const { return preview_; }
    // Whether the file is being read (for the preview, or again for the confirm).
    bool reading() const { return reading_; }
    // What the button does: stores the new tracks, or queues the releases.
    void confirm();

private:
    SheetImportWindow(AppServices& services, Navigator& nav);
    void build_heading(QVBoxLayout* column);
    void build_table(QVBoxLayout* column);
    void build_footer(QVBoxLayout* column);
    void show_preview(sheet::Preview preview);
    void show_failure(const QString& reason);
    void store(const sheet::NewRows& rows);
    void told(MessageKind kind, const QString& text);
    QString summary_text() const;

    AppServices& services_;
    Navigator& nav_;
    sheet::Preview preview_;
    bool reading_ = false;
    StopToken stop_;
    sheet::StepHook check_hook_;  // the read's hook, for the confirm's reading as well
    QLabel* hint_ = nullptr;
    SheetProgressLine* progress_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* message_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    QFrame* confirm_ = nullptr;
};

// Asks for a file (through the Dialogs seam) and opens the window, which reads it. Nothing
// happens when the user cancels.
void open_sheet_import(AppServices& services, Navigator& nav);
