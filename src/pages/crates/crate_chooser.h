#pragma once
// "Add to crate…": a small window over the one it was opened from, listing the crates
// with "New crate…"; Add puts the records of the given tracks into the chosen crate in
// one transaction (CrateStore::add_records_of_tracks). A record the crate holds already
// is not added again, and the user is told so. Event thread only.

#include <QDialog>

#include <cstdint>
#include <vector>

class AppServices;
class Navigator;
class QListWidget;

class CrateChooser : public QDialog {
public:
    CrateChooser(AppServices& services, Navigator& nav, QWidget* owner, std::vector<std::int64_t> track_ids);

    // Asks for a name and makes the crate, chosen in the list (a refused name is shown).
    void new_crate();
    // Adds to the crate of the list's row `row` and closes; false when nothing was chosen.
    bool add_to(int row);
    QListWidget* crate_list() const { return list_; }

    // Opens one over `owner` (deleted when closed) and returns it.
    static CrateChooser* open(AppServices& services, Navigator& nav, QWidget* owner,
                              std::vector<std::int64_t> track_ids);

private:
    void fill(std::int64_t select);

    AppServices& services_;
    Navigator& nav_;
    std::vector<std::int64_t> track_ids_;
    std::vector<std::int64_t> crate_ids_;
    std::vector<QString> names_;
    QListWidget* list_ = nullptr;
};
