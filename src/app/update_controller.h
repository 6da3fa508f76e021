#pragma once
// The window's side of software updates: the check at start-up and on request, the
// notification and status panels in the window's top right corner, and the "Update"
// button that installs a signed release or opens the download page. The window owns
// one; it lives on the event thread. The check and the installer's download run as the
// window's background jobs ("morvel-update-check", "morvel-update-installer"); their
// outcomes reach this controller on the event thread, and are dropped once it is gone.

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <set>
#include <string>

struct PreparedUpdate;
struct UpdateManifest;
struct UpdaterSettings;
struct UpdateSite;
class QWidget;
class VinylApp;

class UpdateController : public QObject {
public:
    explicit UpdateController(VinylApp& app);

    // One check of the maker's manifest at a time; `manual` checks always answer.
    void check_updates(bool manual);
    void show_update_offer(const UpdateManifest& manifest);
    void dismiss_update_toast();
    // A one-message panel in the notification's place.
    void update_status_toast(const QString& message);
    // "Update": installs a signed release when this build can, else opens the download page.
    void install_or_open_update(const UpdateManifest& manifest);
    // After the window changed size: the panel keeps its place at the top right corner.
    void keep_toast_in_corner();
    // Removes what an earlier run's update left beside the installed bundle (a download
    // cut short by quitting, the old bundle after an install); not while an update of
    // this run is being prepared. Nothing where this build installs no updates.
    void remove_update_leftovers();

    bool update_check_busy() const { return update_check_busy_; }
    bool install_busy() const { return install_busy_; }
    // The notification or status panel shown now, or null.
    QWidget* update_toast() const { return update_toast_.data(); }

private:
    UpdateSite update_site() const;
    UpdaterSettings updater_settings() const;
    void finish_update_check(bool manual, const std::optional<UpdateManifest>& manifest);
    void finish_update_preparation(const UpdateManifest& manifest, const std::optional<PreparedUpdate>& prepared,
                                   const std::string& failure);
    QWidget* new_update_toast();
    void place_update_toast();

    VinylApp& app_;
    bool update_check_busy_ = false;
    std::set<std::string> update_seen_this_session_;  // versions offered since start-up
    QPointer<QWidget> update_toast_;                   // the notification or status panel
    bool install_busy_ = false;
};
