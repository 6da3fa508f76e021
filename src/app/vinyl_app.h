#pragma once
// The root window: it owns the shared services (app/app_services.h) and the state
// pages keep across visits, builds the shell (app/shell.cpp) and the pages
// (app/page_builder.cpp), and navigates between them for the pages (app/navigator.h).
// DJ mode, rebuilding and shutting down are its own. Event thread only.

#include "app/app_services.h"
#include "app/navigator.h"
#include "app/page_state.h"
#include "app/shell.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

class CollectionImport;
class CollectionWindow;
class UpdateController;

inline const char* const APP_NAME = "Morvel Vinyl Library";
// The program's version: the project version of the build (the top CMakeLists.txt).
extern const char* const APP_VERSION;

class VinylApp : public QWidget, public Navigator {
public:
    explicit VinylApp(AppEnvironment environment);  // throws DatabaseStartupError
    ~VinylApp() override;

    // ---- Navigator (pages and windows: app/page_builder.cpp)
    void show_library() override;
    void show_add(bool editing = false) override;
    void edit_track(std::int64_t track_id) override;
    void show_add_vinyl() override;
    void show_analyzer() override;
    void show_settings() override;
    void show_help(const QString& section) override;
    void show_track_details(std::int64_t track_id) override;
    void show_discogs_details(std::int64_t track_id) override;
    void show_collection_import() override;
    void rebuild_interface(const QString& page) override;
    void forget_collection_state() override;
    void finish_analysis(const AnalysisOutcome& outcome) override;
    QFrame* action(QWidget* parent, const QString& text, std::function<void()> command, bool primary = false) override;
    const QString& section() const override { return section_; }
    QWidget* current_page() const override { return page_.data(); }
    QWidget* main_window() override { return this; }

    void toggle_dj_mode();
    bool dj_mode() const { return dj_mode_; }
    void reload_library();  // lists the library's tracks again when it is the page shown
    CollectionWindow* collection_window() const;  // the open one, or null
    void on_close();
    bool closed() const { return closed_; }  // on_close has run

    AppServices& services() const { return *services_; }
    UpdateController& updates() const { return *updates_; }  // the update check and its panels
    CollectionImport& collection_import() const { return *collection_import_; }  // the Discogs collection run
    PageStates& states() { return states_; }
    const ShellWidgets& shell() const { return shell_; }

protected:
    void closeEvent(class QCloseEvent* event) override;
    void resizeEvent(class QResizeEvent* event) override;
    // The application-wide wheel binding: the Add Vinyl page scrolls from anywhere on it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void create_shell();
    ShellWidgets::NavEntry nav_button(const QString& title, std::function<void()> command);
    void set_active(const QString& name);
    void heading(const QString& title, const QString& subtitle);
    void clear_main_area();
    void place_page(QWidget* page);  // a freshly built page, below the heading
    void follow_search();            // the library follows every change of the search text

    // First, so that it goes last: every other member outlives the services.
    std::unique_ptr<AppServices> services_;
    PageStates states_;
    ShellWidgets shell_;
    QString section_;
    bool dj_mode_ = false;
    std::unique_ptr<UpdateController> updates_;
    std::unique_ptr<CollectionImport> collection_import_;
    QPointer<QWidget> collection_window_;  // a CollectionWindow
    QPointer<QWidget> page_;
    bool closed_ = false;
};

// Thrown by the constructor when the database cannot be opened or created.
struct DatabaseStartupError {
    std::string path;
    std::string message;
};
