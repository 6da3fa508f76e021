#pragma once
// The library page: the search box, the title filters, the table (its head with
// column grips and the body of rows) and the count line, with the row menu and the
// deletion of a track. It owns its widgets; what outlives a visit (search text,
// filters, column widths, the key order) is the LibraryState the window hands it. The
// tracks are read once per listing and searched in memory by the model.
//
// The Key column is shown or hidden from the head's context menu (the choice is kept
// in the display preferences); a click on its title puts the list in key order and a
// second one back in library order. The Location column is shown, hidden and sorted
// in the same way (natural order of locations); only one of the two orders holds.

#include "app/page_state.h"
#include "pages/library/library_model.h"
#include "print/list_document.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>

class AppServices;
class LibraryModel;
class LibraryView;
class LocalizedLabel;
class Navigator;
class QDate;
class QFont;
class QFrame;
class QLineEdit;
class QPoint;
class QVBoxLayout;
class QWheelEvent;

class LibraryPage : public QWidget {
public:
    // Builds the page into `parent` and lists the collection.
    LibraryPage(AppServices& services, Navigator& nav, LibraryState& state, QWidget* parent);

    // ---- Listing (library_page.cpp)
    // Reads every track again (after any change to the database), then lists them.
    void load_library_tracks();
    // At start-up, while the listing is read on a worker: lists the tracks as the page
    // is shown with the window (before its first paint), or once the event loop runs.
    // When the worker reads every track of a large collection (the snapshot the last run
    // kept was refused or is missing), the page shows how far it has come in its count
    // line until it is done.
    void load_library_tracks_when_shown();
    void populate_rows();
    // The page kept, out of sight, while the track form is shown: the listing is let go,
    // so that the kept listing is updated in place after a save or delete at whichever
    // read comes first (a window opened from the form, say) rather than copied.
    void set_aside();
    // Shown again after the form: the head, the orders and the filter panel follow the
    // kept state and the display choices as a page built anew would; the listing is then
    // read again (load_library_tracks or load_library_tracks_when_shown).
    void take_up_again();
    // The tracks listed now (search and filters applied), in the order shown.
    std::vector<std::int64_t> listed_track_ids() const;
    void toggle_filters();
    void clear_filters();
    QFrame* filter_toggle(QWidget* parent, const QString& text, bool* variable);
    void reset_library_to_top();
    void bind_row_context(LibraryView* view);
    void show_context_menu(const QPoint& global_pos, std::int64_t track_id);
    void delete_by_id(std::int64_t track_id);

    // ---- Printing (library_print.cpp): the listing as the table shows it now (the
    // search and the filters applied, in its order, with the columns shown), dated
    // `today`; "Print list…" opens the print dialog with it.
    std::shared_ptr<const print::ListContent> listing_print_content(const QDate& today) const;
    void print_listing();

    // ---- The Key column (library_page.cpp)
    bool key_column_shown() const;
    // Shows or hides the column and keeps the choice (an error box when it cannot be
    // saved; the choice holds for the session all the same). Hiding it returns the list
    // to library order.
    void set_key_column(bool shown);
    // Library order <-> key order (the Key column's title).
    void toggle_key_order();
    void show_head_menu(const QPoint& global_pos);

    // ---- The Location column (library_page.cpp), as the Key column; only one of the
    // two orders holds at a time.
    bool location_column_shown() const;
    void set_location_column(bool shown);
    // Library order <-> location order (the Location column's title).
    void toggle_location_order();
    // The head's titles again (the marks of the orders).
    void refresh_head_titles();
    // The location filter's text, typed in the filter panel.
    void set_location_prefix(const QString& prefix);

    // ---- Columns, head and scrolling (library_columns.cpp)
    static QString library_cell_text(const QString& value, int width, const QFont& font);
    static QList<int> fit_library_columns(const QList<double>& widths, int available, const QList<int>& minimum);
    void resize_library_headers();
    // The kept widths (of the columns `before`) for the columns `after`: a column shown
    // gets its share, one hidden is taken out, the rest keep their proportions (refitted
    // at the next resize_library_headers).
    void fit_widths_to_columns(const std::vector<LibraryColumn>& before, const std::vector<LibraryColumn>& after);
    void layout_library_columns();
    void begin_library_column_drag(int boundary, int screen_x);
    void drag_library_column(int screen_x);
    void end_library_column_drag();
    void scroll_rows(QWheelEvent* event);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The listed tracks and the table body (object names "library_model" and "library_view").
    QPointer<LibraryModel> library_model_;
    QPointer<LibraryView> library_view_;

    // The steps of the constructor, one region of the page each, from the top.
    void build_tool_row(QVBoxLayout* column);
    void build_filter_panel(QVBoxLayout* column);
    void build_table(QVBoxLayout* column);
    void build_table_head(QFrame* wrapper, QVBoxLayout* wrapper_layout);
    // The titles and grips of the columns shown, in place of any there were.
    void build_head_columns();
    QString head_title(int column) const;
    void build_table_body(QFrame* wrapper, QVBoxLayout* wrapper_layout);
    void build_count_line(QVBoxLayout* column);

    bool is_current() const;
    void take_pending_listing();
    // "Reading the collection… 40 %" in the count line, and the table's empty text.
    void show_reading_progress();

    bool listing_pending_ = false;
    QPointer<QTimer> reading_poll_;  // while the worker reads every track

    // ---- Widgets of this visit
    QPointer<QFrame> filter_panel_;  // shown while filter_visible
    QPointer<QLineEdit> location_entry_;
    // The tracks of records out in a bag, read with each listing while that filter is on.
    void read_out_in_bag();
    void apply_location_filter();
    std::shared_ptr<const std::set<std::int64_t>> out_in_bag_tracks_;
    QPointer<QFrame> table_wrapper_;
    QPointer<QFrame> library_tablehead_;
    QList<QPointer<LocalizedLabel>> library_headers_;
    QList<QPointer<QFrame>> library_resize_grips_;
    QPointer<QLineEdit> library_search_entry_;
    QPointer<LocalizedLabel> library_empty_label_;
    QPointer<LocalizedLabel> count_lbl_;

    AppServices& services_;
    Navigator& nav_;
    LibraryState& state_;
};
