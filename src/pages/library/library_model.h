#pragma once
// The table model of the library page: the tracks of a LibraryCollection that the
// search and the title filters keep, in library order or in key order, as cell texts.

#include "store/library_collection.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// The columns of the table: the eight always shown, in display order, then the Key and
// Location columns, each shown only when chosen (Key after BPM, Location after Position;
// see library_columns()).
enum LibraryColumn { ColArtist, ColTitle, ColAlbum, ColRpm, ColBpm, ColPosition, ColGenre, ColNote, ColKey, ColLocation };
inline constexpr int LibraryColumnCount = ColNote + 1;  // the columns always shown

// The columns shown, in display order: the eight, with Key after BPM when `key` is set
// and Location after Position when `location` is set.
std::vector<LibraryColumn> library_columns(bool key, bool location = false);

// The library's filters beside the search and the title filters: locations starting
// with a text (folded as location_order folds; blank: any), or only the tracks without
// a location; and only the tracks of records out in a bag (`out_in_bag`, their ids).
struct LocationFilter {
    QString prefix = {};
    bool without = false;  // only the tracks without a location; the prefix is not looked at
    bool out_in_bag = false;
    std::shared_ptr<const std::set<std::int64_t>> out_in_bag_tracks = nullptr;
    bool active() const { return without || out_in_bag || !prefix.trimmed().isEmpty(); }
};

class LibraryModel : public QAbstractTableModel {
public:
    // The track id of a row, for Qt::UserRole; the LibraryColumn of a display column.
    static constexpr int TrackIdRole = Qt::UserRole;
    static constexpr int ColumnRole = Qt::UserRole + 1;

    explicit LibraryModel(QObject* parent = nullptr);

    // The columns shown (library_columns); the eight until told otherwise.
    void set_key_column(bool shown) { set_columns(shown, location_column()); }
    void set_location_column(bool shown) { set_columns(key_column(), shown); }
    void set_columns(bool key, bool location);
    bool key_column() const { return display_column(ColKey) >= 0; }
    bool location_column() const { return display_column(ColLocation) >= 0; }
    LibraryColumn column_at(int display_column) const { return columns_[static_cast<std::size_t>(display_column)]; }
    // The display position of `column`; -1 when it is not shown.
    int display_column(LibraryColumn column) const;
    // How a key cell names a key (the user's notation); "" for none.
    void set_key_names(std::function<QString(std::optional<int>)> key_name) { key_name_ = std::move(key_name); }
    // Key order: the listed tracks by key in the key wheel's order (1A, 1B, 2A, ... 12B),
    // the tracks without a key last, each group in library order. Takes effect at the
    // next apply_filter.
    void set_key_order(bool on) { key_order_ = on; }
    bool key_order() const { return key_order_; }
    // Location order: the listed tracks by location in natural order (location_order.h),
    // the tracks without a location last, tracks at the same location in library order.
    // Takes effect at the next apply_filter; key order, when also set, wins.
    void set_location_order(bool on) { location_order_ = on; }
    bool location_order() const { return location_order_; }
    // The location and bag filters; take effect at the next apply_filter.
    void set_location_filter(LocationFilter filter) { location_filter_ = std::move(filter); }

    // A new listing (after a load); shows every track until the next apply_filter.
    void set_collection(std::shared_ptr<const LibraryCollection> collection);
    // Keeps the tracks that the search text and the title filters let through, in library
    // order or key order.
    void apply_filter(const QString& search, bool remix, bool twelve);

    int total() const { return collection_ ? collection_->track_count() : 0; }
    std::optional<std::int64_t> track_id(int row) const;
    // The text of a cell at a display column: the stored value (a key in the user's
    // notation), "—" when it is empty.
    QString cell_value(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const LibraryCollection> collection_;
    std::vector<int> rows_;  // collection rows that are listed, in library order or key order
    std::vector<LibraryColumn> columns_ = library_columns(false);
    std::function<QString(std::optional<int>)> key_name_;
    bool key_order_ = false;
    bool location_order_ = false;
    LocationFilter location_filter_;
    // Built when first needed for a collection: the distinct stored locations (most
    // records share their shelf with others), each folded and ranked in natural location
    // order (equal locations share a rank; the empty ones rank last), and per collection
    // row the index of its location among them.
    struct LocationIndex {
        std::vector<int> of_row;
        std::vector<QString> folded;
        std::vector<int> rank;
        int ranks = 0;
    };
    LocationIndex locations_;
    // The lists of the searches typed on the way to the current one (each held by it, so
    // that a letter typed narrows the shortest of their lists and a Backspace finds its
    // list here), for this collection and these title filters, together at most twice as
    // many rows as the collection holds; dropped with the collection.
    struct Searched {
        QString search;
        bool remix = false, twelve = false;
        std::vector<int> rows;
    };
    std::vector<Searched> searched_;
    // The collection's rows that the search and the title filters keep, in library order;
    // valid until the next call.
    const std::vector<int>& searched_rows(const QString& search, bool remix, bool twelve);
    const LocationIndex& locations();
    // Drops from `rows` the tracks that the location and bag filters leave out.
    void keep_location_filtered(std::vector<int>& rows);
    std::vector<int> sorted_;  // room for the key and location orders' counting sorts
};
