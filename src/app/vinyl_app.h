#pragma once
// The one application object: the root window, the database connection, the
// user's choices and all page state. Its operations are defined in the files of the
// features they belong to (pages/library_page.cpp defines show_library, ...).

#include "app/app_environment.h"
#include "platform/data_dir.h"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace SQLite {
class Database;
}
class QThreadPool;
class QLineEdit;
class QVBoxLayout;
class LocalizedLabel;
class Dialogs;

inline const char* const APP_NAME = "Morvel Vinyl Library";
inline const char* const APP_VERSION = "1.0.2";

// A text value whose every change is reported to an observer.
class ObservableText {
public:
    const QString& get() const { return value_; }
    void set(const QString& value);
    std::function<void()> observer;

private:
    QString value_;
};

class VinylApp : public QWidget {
public:
    explicit VinylApp(AppEnvironment environment);
    ~VinylApp() override;

    // ---- Translation (i18n/localized_label.cpp)
    QString tr(const QString& text) const;
    QString tr(const char* text) const { return tr(QString::fromUtf8(text)); }

    // ---- Preferences, palette, shell (app/vinyl_app.cpp, app/shell.cpp)
    std::pair<QString, QString> load_preferences() const;
    void save_preferences(const QString& language, const QString& theme) const;
    void create_shell();
    struct NavEntry {
        QFrame* container = nullptr;
        QFrame* stripe = nullptr;
        LocalizedLabel* label = nullptr;
    };
    NavEntry nav_button(const QString& title, std::function<void()> command);
    void set_active(const QString& name);
    void heading(const QString& title, const QString& subtitle);
    QFrame* action(QWidget* parent, const QString& text, std::function<void()> command, bool primary = false);
    void toggle_dj_mode();
    void rebuild_interface(const QString& page);
    void on_close();

    // ---- Pages
    void show_library();                  // pages/library_page.cpp
    void populate_rows();                 // pages/library_page.cpp
    void show_add(bool editing = false);  // pages/track_form.cpp
    void show_add_vinyl();                // pages/add_vinyl_page.cpp
    void show_analyzer();                 // analysis/analyzer_page.cpp
    void show_settings();                 // pages/settings_page.cpp
    void show_help(const QString& section);  // app/i18n/help_viewer.cpp
    void edit_track(std::int64_t track_id);  // pages/track_form.cpp
    void show_track_details(std::int64_t track_id);    // pages/details_window.cpp
    void show_discogs_details(std::int64_t track_id);  // pages/details_window.cpp

    // ---- Library page operations (pages/library_page.cpp)
    // Reads every track again (after any change to the database), then lists them.
    void load_library_tracks();
    void toggle_filters();
    void clear_filters();
    QFrame* filter_toggle(QWidget* parent, const QString& text, bool* variable);
    void reset_library_to_top();
    void bind_row_context(class LibraryView* view);
    void show_context_menu(const class QPoint& global_pos, std::int64_t track_id);
    void delete_by_id(std::int64_t track_id);
    // Columns, head and scrolling (pages/library_columns.cpp)
    static QString library_cell_text(const QString& value, int width, const class QFont& font);
    static QList<int> _fit_library_columns(const QList<double>& widths, int available, const QList<int>& minimum);
    void resize_library_headers();
    void layout_library_columns();
    void begin_library_column_drag(int boundary, int screen_x);
    void drag_library_column(int screen_x);
    void end_library_column_drag();
    void scroll_rows(class QWheelEvent* event);

    // ---- Track form operations (pages/track_form.cpp, app/form_widgets.cpp)
    // Shared input blocks; NoteBox (app/form_widgets.h) is the note box with its placeholder.
    std::pair<QFrame*, QLineEdit*> form_entry(QWidget* parent, const QString& label_text, bool required = false);
    std::pair<QFrame*, class NoteBox*> note_input(QWidget* parent, bool album = false);
    static QString note_value(const class QPlainTextEdit* box);
    void set_note_value(class QPlainTextEdit* box, const std::optional<QString>& note);
    void save_track();
    void cancel_form();
    void delete_track();
    void update_rpm_buttons();
    void show_saved_dialog(const QString& kind);  // kind: "track" or "album"

    // ---- Discogs operations (discogs/)
    // Token and session (discogs/discogs_token.cpp). A lookup thread takes a DiscogsSession
    // (discogs/discogs_client.h) along and calls discogs_request(session, path, params).
    std::string read_discogs_token();
    void set_discogs_token();
    struct DiscogsSession discogs_session() const;
    bool _is_discogs_image_url(const std::string& url) const;
    static std::shared_ptr<class DiscogsToken> _make_discogs_token();
    static std::shared_ptr<const class DiscogsClients> _make_discogs_clients(const AppEnvironment& environment);

    // ---- Audio meter (analysis/audio_meter.cpp)
    void stop_audio_meter();

    // ---- Outside world
    Dialogs& dialogs() const { return *env.dialogs; }
    AppEnvironment env;
    DataPaths paths;

    // ---- State (every attribute is set before the first page is built)
    QString language = "en";
    QString theme = "dark";
    std::unique_ptr<SQLite::Database> conn;
    QThreadPool* _cover_executor = nullptr;
    QString section;  // "library", "add", "vinyl", "analyzer", "settings"; null while rebuilding

    // Track form
    std::optional<std::int64_t> edit_id;
    std::map<QString, QLineEdit*> entries;
    QString rpm_var = QString::fromUtf8("33⅓");
    std::map<QString, QPointer<LocalizedLabel>> rpm_buttons;  // "33⅓" and "45" -> option label
    QPointer<class NoteBox> track_note;

    // Library page
    ObservableText search_var;
    // (library page state)
    std::optional<QList<int>> library_column_widths;  // null before the first fit
    std::optional<int> library_last_width;            // head width of the last fit
    struct LibraryDragState {
        int boundary;  // grip i lies between column i and i + 1
        int screen_x;  // pointer's horizontal screen position at the press
        int left;      // widths of the two neighbours at the press
        int right;
    };
    std::optional<LibraryDragState> library_drag_state;
    // Widgets of the current library page (rebuilt with every page).
    QPointer<QFrame> filter_panel;  // placed while filter_visible
    QPointer<QFrame> table_wrapper;
    QPointer<QFrame> library_tablehead;
    QList<QPointer<LocalizedLabel>> library_headers;
    QList<QPointer<QFrame>> library_resize_grips;
    QPointer<QLineEdit> library_search_entry;
    QPointer<class LibraryView> library_view;    // the table body
    QPointer<class LibraryModel> library_model;  // the listed tracks
    QPointer<LocalizedLabel> library_empty_label;
    QPointer<LocalizedLabel> count_lbl;
    bool filter_remix = false;
    bool filter_twelve = false;
    bool filter_visible = false;

    // Discogs
    // (discogs state)
    // The token for this run, shared with lookup threads; the API and image clients.
    std::shared_ptr<DiscogsToken> discogs_token = _make_discogs_token();
    std::shared_ptr<const DiscogsClients> _discogs_clients = _make_discogs_clients(env);

    // Add Vinyl page
    QPointer<QWidget> vinyl_canvas;

    // Audio meter: each meter thread has its own stop flag; this is the current one.
    std::shared_ptr<std::atomic<bool>> meter_stop = std::make_shared<std::atomic<bool>>(false);

    bool dj_mode = false;

    // ---- Shell widgets (create_shell)
    QFrame* topbar = nullptr;
    QFrame* dj_mode_button = nullptr;
    QFrame* sidebar = nullptr;
    QFrame* nav_library = nullptr;
    QFrame* nav_add = nullptr;
    QFrame* nav_vinyl = nullptr;
    QFrame* nav_analyzer = nullptr;
    QFrame* nav_settings = nullptr;
    QWidget* main = nullptr;
    QVBoxLayout* main_layout = nullptr;  // pages add their content here
    std::map<QString, NavEntry> nav_entries;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void clear_main_area();
    bool closed_ = false;
};

// Thrown by the constructor when the database cannot be opened or created.
struct DatabaseStartupError {
    std::string path;
    std::string message;
};
