#pragma once
// The CSV import's preview: the file's rows as the import would take them (new, already
// in the library, or refused with the reason), the counts, and one button that stores
// them. Nothing is stored before that button: the tracks of this program's own export
// in one transaction (the crates they name created where missing), the releases of a
// Discogs collection export handed to the collection import's window. A file refused as
// a whole shows why, and the button stays off. Not modal; deleted on close. Tests find
// its parts by object name (sheet_import_window, sheet_import_table,
// sheet_import_summary, sheet_import_message, sheet_import_confirm, sheet_import_close).

#include "app/collection_sheet.h"

#include <QDialog>

class AppServices;
class Navigator;
class QFrame;
class QLabel;
class QTableView;
class QVBoxLayout;

class SheetImportWindow : public QDialog {
public:
    SheetImportWindow(AppServices& services, Navigator& nav, sheet::Preview preview);

    const sheet::Preview& preview() const { return preview_; }
    // What the button does: stores the new tracks, or queues the releases.
    void confirm();

private:
    void build_heading(QVBoxLayout* column);
    void build_table(QVBoxLayout* column);
    void build_footer(QVBoxLayout* column);
    QString summary_text() const;

    AppServices& services_;
    Navigator& nav_;
    sheet::Preview preview_;
    QTableView* table_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* message_ = nullptr;
    QFrame* confirm_ = nullptr;
};

// Asks for a file (through the Dialogs seam), reads it for the preview and opens the
// window. Nothing happens when the user cancels.
void open_sheet_import(AppServices& services, Navigator& nav);
