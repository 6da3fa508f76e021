#pragma once
// The genre selector of the analyzer: a window of its own, above the main window but
// not modal, with a search field over two lists — categories (genre families) and the
// genres of the selected category. Choosing a genre sets the analyzer's genre and
// refreshes the check of the analyzer page shown at that moment, which need not be the
// page the selector was opened from. Several can be open at once; each keeps its own
// lists and all set the same genre.

#include <QString>
#include <QStringList>
#include <QWidget>

struct AnalyzerState;
class AppServices;
class Navigator;
class QLineEdit;
class QListWidget;
class QVBoxLayout;

// `text` with leading and trailing blanks removed and fully case-folded (so "ß"
// becomes "ss"), as genre searches compare it.
QString genre_search_term(const QString& text);

class GenreSelectorDialog : public QWidget {
    Q_OBJECT
public:
    GenreSelectorDialog(AppServices& services, Navigator& nav, AnalyzerState& state);

    // Lists the categories the search matches and keeps (or moves) the selection.
    void redraw_categories();
    // A row of the category list was selected.
    void select_family();
    // Lists the selected category's genres that the search matches.
    void update_genres();
    // Takes the selected genre (if any) for the analyzer and closes.
    void choose();

    QStringList families;            // "Unknown / Other", then every family in order
    QString selected_family;
    QStringList displayed_families;  // untranslated, in list order
    QStringList displayed_genres;    // in list order

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ---- The regions of the window, top to bottom.
    void build_title_and_search(QVBoxLayout* layout);
    // The category list beside the genre list, each under its caption.
    void build_lists(QVBoxLayout* layout);
    void build_footer(QVBoxLayout* layout);
    void connect_signals();

    AppServices& services_;
    Navigator& nav_;
    AnalyzerState& state_;
    bool redrawing_ = false;
    QLineEdit* query_ = nullptr;
    QListWidget* category_list_ = nullptr;
    QListWidget* genre_list_ = nullptr;
};
