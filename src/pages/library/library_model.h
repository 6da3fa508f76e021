#pragma once
// The table model of the library page: the tracks of a LibraryCollection that the
// search and the title filters keep, in library order or in key order, as cell texts.

#include "store/library_collection.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The columns of the table: the eight always shown, in display order, then the Key
// column, which is shown only when chosen (after BPM; see library_columns()).
enum LibraryColumn { ColArtist, ColTitle, ColAlbum, ColRpm, ColBpm, ColPosition, ColGenre, ColNote, ColKey };
inline constexpr int LibraryColumnCount = ColNote + 1;  // the columns always shown

// The columns shown, in display order: the eight, with Key after BPM when `key` is set.
std::vector<LibraryColumn> library_columns(bool key);

class LibraryModel : public QAbstractTableModel {
public:
    // The track id of a row, for Qt::UserRole; the LibraryColumn of a display column.
    static constexpr int TrackIdRole = Qt::UserRole;
    static constexpr int ColumnRole = Qt::UserRole + 1;

    explicit LibraryModel(QObject* parent = nullptr);

    // The columns shown (library_columns); the eight until told otherwise.
    void set_key_column(bool shown);
    bool key_column() const { return columns_.size() > LibraryColumnCount; }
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

    // A new listing (after a load); shows every track until the next apply_filter.
    void set_collection(std::shared_ptr<const LibraryCollection> collection);
    // Keeps the tracks that the search text and the title filters let through, in library
    // order or key order.
    void apply_filter(const QString& search, bool remix, bool twelve);

    int total() const { return collection_ ? collection_->size() : 0; }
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
};
