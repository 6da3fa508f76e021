#pragma once
// The pressing dialog: the candidates of a Discogs search, one monospaced row each,
// from which the user picks the exact pressing they hold. A window of its own,
// transient for the main window and not modal; several may be open at once. It may
// outlive the page that opened it: the pick goes to the Add Vinyl page shown when it
// is made.

#include <QDialog>

#include <nlohmann/json.hpp>

#include <vector>

class AppServices;
class Navigator;
class QListWidget;
class QVBoxLayout;

class PressingDialog : public QDialog {
    Q_OBJECT
public:
    PressingDialog(AppServices& services, Navigator& nav, std::vector<nlohmann::ordered_json> results);

    // Takes the selected row, as Return, a double click and the import button do: the
    // dialog closes and the Add Vinyl page shown now loads the release. While another
    // page is shown the user is told so and the dialog stays open.
    void choose_selected();

private:
    // The regions of the dialog, top to bottom.
    void build_heading(QVBoxLayout* column);
    void build_list(QVBoxLayout* column);
    void build_buttons(QVBoxLayout* column);

    AppServices& services_;
    Navigator& nav_;
    std::vector<nlohmann::ordered_json> results_;
    QListWidget* list_ = nullptr;
};
