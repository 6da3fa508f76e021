#pragma once
// The collection window: the user's Discogs collection as a table with one status per
// release, the summary, and the import's controls and progress. It shows the state of
// the window's CollectionImport and holds none of its own, so closing it, reopening
// it or rebuilding the interface never touches a run. One at a time, transient for the
// main window and not modal. Its widgets are its own; tests find them by object name
// (collection_table, collection_folder, collection_summary, collection_progress,
// collection_progress_line, collection_current, collection_message, and the buttons
// collection_import, collection_pause, collection_stop, collection_reload,
// collection_close).

#include <QDialog>
#include <QPointer>

class AppServices;
class CollectionImport;
class LocalizedLabel;
class Navigator;
class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QTableView;
class QVBoxLayout;
class QWidget;

class CollectionWindow : public QDialog {
    Q_OBJECT
public:
    CollectionWindow(AppServices& services, Navigator& nav, CollectionImport& run);

    // Shows the run's state as it is now.
    void refresh();

private:
    // The build steps, top to bottom, each adding one region to the window's column.
    void build_heading(QVBoxLayout* column);
    void build_folder_row(QVBoxLayout* column);
    void build_table(QVBoxLayout* column);
    void build_progress(QVBoxLayout* column);
    void build_buttons(QVBoxLayout* column);
    void refresh_folders();
    QString summary_text() const;
    QString finished_text() const;

    AppServices& services_;
    Navigator& nav_;
    CollectionImport& run_;
    QWidget* folder_row_ = nullptr;
    QComboBox* folder_choice_ = nullptr;
    QString folders_shown_;  // the folder list the choice holds, to rebuild it only when it changes
    QTableView* table_ = nullptr;
    QLabel* summary_ = nullptr;
    QWidget* progress_box_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progress_line_ = nullptr;
    QLabel* current_line_ = nullptr;
    QLabel* message_ = nullptr;
    QFrame* import_ = nullptr;
    QFrame* pause_ = nullptr;
    QFrame* stop_ = nullptr;
    QFrame* reload_ = nullptr;
    QFrame* close_ = nullptr;
};
