#pragma once
// The table model of the library page: the tracks of a LibraryCollection that the
// search and the title filters keep, in library order, as cell texts.

#include "store/library_collection.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The eight columns of the table, in display order.
enum LibraryColumn { ColArtist, ColTitle, ColAlbum, ColRpm, ColBpm, ColPosition, ColGenre, ColNote, LibraryColumnCount };

class LibraryModel : public QAbstractTableModel {
public:
    // The track id of a row, for Qt::UserRole.
    static constexpr int TrackIdRole = Qt::UserRole;

    explicit LibraryModel(QObject* parent = nullptr);

    // A new listing (after a load); shows every track until the next apply_filter.
    void set_collection(std::shared_ptr<const LibraryCollection> collection);
    // Keeps the tracks that the search text and the title filters let through.
    void apply_filter(const QString& search, bool remix, bool twelve);

    int total() const { return collection_ ? collection_->size() : 0; }
    std::optional<std::int64_t> track_id(int row) const;
    // The text of a cell: the stored value, "—" when it is empty.
    QString cell_value(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const LibraryCollection> collection_;
    std::vector<int> rows_;  // collection rows that are listed, in library order
};
