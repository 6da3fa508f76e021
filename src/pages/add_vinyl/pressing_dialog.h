#pragma once
// The pressing dialog: the candidates of a Discogs search, one monospaced row each,
// from which the user picks the exact pressing they hold. A window of its own,
// transient for the main window and not modal; several may be open at once.

#include <QDialog>

#include <nlohmann/json.hpp>

#include <functional>
#include <vector>

class QListWidget;
class VinylApp;

class PressingDialog : public QDialog {
    Q_OBJECT
public:
    // `chosen` gets the result of the row the user picks (the dialog then closes).
    PressingDialog(VinylApp& app, std::vector<nlohmann::ordered_json> results,
                   std::function<void(const nlohmann::ordered_json&)> chosen);

    QListWidget* list() const { return list_; }
    // Takes the selected row, as Return, a double click and the import button do.
    void choose_selected();

private:
    std::vector<nlohmann::ordered_json> results_;
    std::function<void(const nlohmann::ordered_json&)> chosen_;
    QListWidget* list_ = nullptr;
};
