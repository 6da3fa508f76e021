#pragma once
// The root window: it owns the shared services (app/app_services.h) and the state pages
// keep across visits, builds the shell (app/shell.cpp) and the pages (app/page_builder.cpp),
// and is the pages' Navigator. DJ mode, rebuilding and shutting down are its own.
// Event thread only.

#include "app/app_services.h"
#include "app/navigator.h"
#include "app/page_state.h"
#include "app/shell.h"

#include <QPointer>
#include <QWidget>

class CollectionImport;
class CollectionWindow;
struct MixSubject;
class UpdateController;

inline const char* const APP_NAME = "Morvel Vinyl Library";
extern const char* const APP_VERSION;  // the project version of the build (top CMakeLists.txt)

class VinylApp : public QWidget, public Navigator {
public:
    explicit VinylApp(AppEnvironment environment);  // throws DatabaseStartupError
    ~VinylApp() override;

    // Navigator: the pages and windows are built in app/page_builder.cpp.
    void show_library() override;
    void show_add(bool editing = false) override;
    void edit_track(std::int64_t track_id) override;
    void show_add_vinyl() override;
    void show_analyzer() override;
    void show_crates() override;
    void show_settings() override;
    void show_help(const QString& section) override;
    void show_track_details(std::int64_t track_id) override;
    void show_discogs_details(std::int64_t track_id) override;
    void show_collection_import() override;
    bool import_listed_releases(std::vector<CollectionItem> items) override;
    void show_mix_finder(std::int64_t track_id) override;
    void show_mix_finder_for_measured(double bpm, std::optional<int> key, double pitch) override;
    void show_stickers(std::vector<std::vector<std::int64_t>> records, const QString& source) override;
    void rebuild_interface(const QString& page) override;
    void forget_collection_state() override;
    void finish_analysis(const AnalysisOutcome& outcome) override;
    QFrame* action(QWidget* parent, const QString& text, std::function<void()> command, bool primary = false) override;
    const QString& section() const override { return section_; }
    QWidget* current_page() const override { return page_.data(); }
    QWidget* main_window() override { return this; }

    void toggle_dj_mode();
    bool dj_mode() const { return dj_mode_; }
    void reload_library();                        // when the library is the page shown
    CollectionWindow* collection_window() const;  // the open one, or null
    QWidget* mix_finder_window() const { return mix_finder_.data(); }  // the open one, or null
    void on_close();
    bool closed() const { return closed_; }  // on_close has run

    AppServices& services() const { return *services_; }
    UpdateController& updates() const { return *updates_; }
    CollectionImport& collection_import() const { return *collection_import_; }
    PageStates& states() { return states_; }
    const ShellWidgets& shell() const { return shell_; }

protected:
    void closeEvent(class QCloseEvent* event) override;
    void resizeEvent(class QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;  // the Add Vinyl page's wheel

private:
    void create_shell();
    ShellWidgets::NavEntry nav_button(const QString& title, std::function<void()> command);
    void set_active(const QString& name);
    void heading(const QString& title, const QString& subtitle);
    void clear_main_area(QWidget* keep);  // every page but `keep` (hidden) discarded
    void place_page(QWidget* page);  // below the heading
    // Before the page `next` replaces the current one: the library page set aside when
    // the track form follows it, let go when a page other than the form or the library
    // does (page_builder.cpp).
    void keep_library_for(const QString& next);
    void follow_search();            // the library follows every change of its search text
    // The stored track, or none; a database failure is reported over the window.
    std::optional<Track> stored_track(std::int64_t track_id);
    void open_mix_finder(const MixSubject& subject);

    std::unique_ptr<AppServices> services_;  // first, so that it goes last
    PageStates states_;
    ShellWidgets shell_;
    QString section_;
    bool dj_mode_ = false;
    std::unique_ptr<UpdateController> updates_;
    std::unique_ptr<CollectionImport> collection_import_;
    QPointer<QWidget> collection_window_;  // a CollectionWindow
    QPointer<QWidget> mix_finder_;         // the open MixFinderWindow
    QPointer<QWidget> page_;
    // The library page while the track form is shown (see set_active), else null.
    QPointer<QWidget> kept_library_;
    bool closed_ = false;
};
