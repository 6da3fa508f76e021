#pragma once
// The Crates page: the crates on the left (new, rename, delete after a question), the
// chosen crate's records on the right in its order, reordered by drag and drop or by
// Move up / Move down, and taken out with Remove from crate. A crate marked as a bag for
// a date (the date field; cleared, a plain crate again) shows its pull list instead: the
// records in shelf order, each with its Packed and Back on the shelf ticks, stored at
// once, a line with what is still out, and the count with the estimated weight. Every
// write goes through CrateStore at once; a failure is shown and the page read again.
// Event thread only.

#include <QLabel>
#include <QTreeWidget>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/crate_store.h"

class AppServices;
class LocalizedLabel;
class Navigator;
class QFrame;
class QLineEdit;
class QListWidget;

// The records list: an internal move of one row is handed to `moved` (from, to) and the
// list is then read again from the store rather than rearranged by the view.
class CrateRecordsView : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    std::function<void(int from, int to)> moved;

    // The columns' widths for the view's width: the ticks narrow, the tempos and keys as
    // their contents need (within a cap), the rest shared by artist, album and location,
    // artist and album never below about 12 characters (the list scrolls sideways instead).
    void lay_out_columns();
    static constexpr int TICK_WIDTH = 36;

protected:
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// The chosen crate's name in one line: whole when it fits, else cut with "…" at the
// label's width (the whole name in the tooltip). It asks for no width of its own, so a
// long name never widens the page.
class CrateTitle : public QLabel {
public:
    using QLabel::QLabel;
    void set_full_text(const QString& text);
    const QString& full_text() const { return full_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString full_;
};

class CratesPage : public QWidget {
public:
    CratesPage(AppServices& services, Navigator& nav, QWidget* parent);

    // The crates read again; `select` chosen when it is among them, else the one chosen
    // before, else the first.
    void reload(std::optional<std::int64_t> select = std::nullopt);
    void choose_crate(std::int64_t crate_id);
    std::optional<std::int64_t> chosen_crate() const { return chosen_; }

    // The buttons' steps. New and Rename ask for the name (a refused name is shown and
    // nothing changes); Delete asks first.
    void new_crate();
    void rename_crate();
    void delete_crate();
    // The selected record one place up or down, or to place `to`; Remove takes it out.
    void move_selected(int step);
    void move_record(int from, int to);
    void remove_selected();
    // The date field read: a date marks the crate as a bag, an empty field unmarks it,
    // anything else is refused with a message.
    void apply_bag_date();
    // The chosen crate's tracks as a CSV file, in the order shown (a bag's pull order).
    void export_chosen_crate();
    // A tick of the pull list's row `row` (Packed or Back on the shelf).
    void set_tick(int row, bool returned, bool value);
    // The chosen crate's or bag's printed list, in the print dialog.
    void print_list();
    // "Print stickers…" for the chosen crate's records, in the order the list shows them.
    void print_stickers();

    QListWidget* crate_list() const { return crate_list_; }
    CrateRecordsView* records_view() const { return records_; }
    QLineEdit* date_field() const { return date_field_; }
    QFrame* print_button() const { return print_button_; }
    LocalizedLabel* count_line() const { return count_; }
    LocalizedLabel* out_line() const { return out_; }
    const std::vector<CrateRecord>& shown_records() const { return shown_; }
    bool showing_bag() const { return bag_; }

    // The columns of the records list.
    enum Column { ColPacked, ColReturned, ColArtist, ColAlbum, ColLocation, ColBpm, ColKey, ColumnCount };

private:
    void show_records();
    void failed(const QString& title, const std::exception& e);
    int selected_row() const;

    AppServices& services_;
    Navigator& nav_;
    QListWidget* crate_list_ = nullptr;
    CrateRecordsView* records_ = nullptr;
    CrateTitle* crate_title_ = nullptr;
    QLineEdit* date_field_ = nullptr;
    LocalizedLabel* count_ = nullptr;
    LocalizedLabel* out_ = nullptr;
    QFrame* print_button_ = nullptr;
    std::vector<Crate> crates_;
    std::optional<std::int64_t> chosen_;
    std::vector<CrateRecord> shown_;
    bool bag_ = false;
    bool filling_ = false;
};
