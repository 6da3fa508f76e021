#pragma once
// "Find mixes…": the records of the library that mix with the current one, for a DJ
// with the current record on one deck and its pitch fader where it stands. For each the
// pitch to set on its own deck, the key it will sound in at that pitch and how that sits
// on the key wheel next to the current record (mix_finder_model.h). On top the current
// record, the deck's range and the rule (display choices, saved at each change) and the
// current deck's pitch; a search (the library's matching rules) and a genre narrow the
// list. Every change re-ranks at once.
// A window of its own above the main window, not modal, one at a time (the main window
// raises or replaces it). It lists the library as read when it opened and reads it again
// each time it comes to the front (follow_library); a record deleted meanwhile is refused
// when it is opened, never shown.

#include "pages/mix_finder/mix_finder_model.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

class QDialog;
class AppServices;
class LocalizedLabel;
class Navigator;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QLineEdit;
class QTableView;
class QVBoxLayout;

class MixFinderWindow : public QWidget {
    Q_OBJECT
public:
    MixFinderWindow(AppServices& services, Navigator& nav, std::shared_ptr<const LibraryCollection> collection,
                    std::map<std::int64_t, QString> locations, const MixSubject& subject);

    const MixSubject& subject() const { return subject_; }
    double range() const { return range_; }
    mix::Rule rule() const { return rule_; }
    double pitch() const { return subject_.pitch; }

    // The current deck's pitch (clamped to the field's -16 ... +16 %).
    void set_pitch(double percent);
    // A range as typed ("8", "±16 %", "6,5"): false (the range kept, a line saying why)
    // for anything but a number above 0; above MIX_RANGE_MAX it is taken as that.
    bool set_range_text(const QString& text);
    void set_rule(mix::Rule rule);
    // Lists what the search field and the genre keep.
    void apply_filters();
    // Opens the details window of the record on `row`, unless it has left the library.
    void open_candidate(int row);
    // "Add to crate…" for the record of the selected row: the chooser opened (null, and a
    // line saying so, when no row is selected).
    QDialog* add_selected_to_crate();
    // Lists the library as it is now, when it changed since it was listed (the search,
    // the genre while it is still present, the pitch, range and rule stay). A read error
    // keeps the list as it was.
    void follow_library();

    // A range as the window shows it: "±8 %", "±6.5 %".
    static QString range_text(double range);
    // A typed range, or nothing when it is not a number above 0 (clamped to the maximum).
    static std::optional<double> read_range(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;  // follows the library when the window comes to the front

private:
    // ---- The regions of the window, top to bottom.
    void build_current(QVBoxLayout* column);
    void build_settings(QVBoxLayout* column);
    void build_filters(QVBoxLayout* column);
    void build_list(QVBoxLayout* column, std::shared_ptr<const LibraryCollection> collection,
                    std::map<std::int64_t, QString> locations);
    void build_count_row(QVBoxLayout* column);
    void build_footer(QVBoxLayout* column);
    void connect_signals();
    void fill_genres();

    // Ranks again for the record, pitch, range and rule shown now.
    void rerank();
    void show_current();
    void show_counts();
    void save_choices();

    AppServices& services_;
    Navigator& nav_;
    MixSubject subject_;
    double range_;
    mix::Rule rule_;
    bool matchable_ = false;  // the current record has a tempo

    LocalizedLabel* current_title_ = nullptr;
    LocalizedLabel* current_values_ = nullptr;
    QComboBox* range_field_ = nullptr;
    LocalizedLabel* range_note_ = nullptr;
    QComboBox* rule_field_ = nullptr;
    LocalizedLabel* rule_note_ = nullptr;
    QDoubleSpinBox* pitch_field_ = nullptr;
    QLineEdit* query_ = nullptr;
    QComboBox* genre_field_ = nullptr;
    QTableView* list_ = nullptr;
    MixFinderModel* model_ = nullptr;
    LocalizedLabel* count_label_ = nullptr;
    LocalizedLabel* note_ = nullptr;  // why nothing or only tempos can be matched
};
