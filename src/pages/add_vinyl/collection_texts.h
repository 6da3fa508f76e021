#pragma once
// The words of the collection import in the window's language: a problem, a row's
// status, the run's message, a duration, a release's name. The run holds codes and
// values only; these turn them into text where the collection window shows them.
// Threads: the event thread. Throws: nothing.

#include "app/collection_import.h"

#include <QString>

#include <chrono>
#include <utility>
#include <vector>

class AppServices;

// A translated template with each "{name}" replaced by its value. Counts and times are
// translated as whole sentences, then filled.
QString fill_template(QString text, const std::vector<std::pair<QString, QString>>& args);

class CollectionTexts {
public:
    explicit CollectionTexts(const AppServices& app) : app_(app) {}

    // A problem's template translated, then filled with its values; a sentence of
    // another layer translated as a whole where the table knows it, else as it is.
    QString problem(const CollectionProblem& problem) const;
    QString status(const CollectionImport::Row& row) const;
    QString message(const CollectionImport::Message& message) const;  // "" when there is none
    QString duration(std::chrono::seconds seconds) const;
    QString release_name(const CollectionImport::Row& row) const;

private:
    const AppServices& app_;
};
