/*
 * Maps the rows of the table to rows of a shared, read-only collection through rows_, a list of
 * collection indexes. Loading and filtering both replace that list inside a model reset, so an
 * attached view reads everything again. The readers test a row against rowCount before they index
 * the list; without a collection the list is empty, so they stop at that test and the null pointer
 * is not followed.
 */
#include "pages/library/library_model.h"

LibraryModel::LibraryModel(QObject* parent) : QAbstractTableModel(parent) {}

void LibraryModel::set_collection(std::shared_ptr<const LibraryCollection> collection)
{
    beginResetModel();
    collection_ = std::move(collection);
    rows_ = collection_ ? collection_->library_order() : std::vector<int>{};
    endResetModel();
}

void LibraryModel::apply_filter(const QString& search, bool remix, bool twelve)
{
    // The filter runs before the reset begins, so the old rows stay listed until the new ones are
    // complete, and a throw leaves no reset half done.
    std::vector<int> rows = collection_ ? collection_->filter(search, remix, twelve) : std::vector<int>{};
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

std::optional<std::int64_t> LibraryModel::track_id(int row) const
{
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    return collection_->id(rows_[static_cast<std::size_t>(row)]);
}

QString LibraryModel::cell_value(int row, int column) const
{
    if (row < 0 || row >= rowCount())
        return {};
    // r counts rows of the collection, not of the table: with rows_ = {4, 9}, table row 1 reads
    // collection row 9.
    const int r = rows_[static_cast<std::size_t>(row)];
    QString value;
    switch (column) {
    case ColArtist: value = QString::fromUtf8(collection_->text(r, LibraryCollection::Artist)); break;
    case ColTitle: value = QString::fromUtf8(collection_->text(r, LibraryCollection::Title)); break;
    case ColAlbum: value = QString::fromUtf8(collection_->text(r, LibraryCollection::Album)); break;
    case ColRpm: value = QString::fromUtf8(collection_->text(r, LibraryCollection::Rpm)); break;
    case ColBpm: value = collection_->bpm_display(r); break;
    case ColPosition: value = QString::fromUtf8(collection_->text(r, LibraryCollection::Side)); break;
    case ColGenre: value = QString::fromUtf8(collection_->text(r, LibraryCollection::Genre)); break;
    case ColNote: value = QString::fromUtf8(collection_->text(r, LibraryCollection::Notes)); break;
    default: return {};
    }
    return value.isEmpty() ? QString::fromUtf8("—") : value;
}

int LibraryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LibraryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : LibraryColumnCount;
}

QVariant LibraryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return cell_value(index.row(), index.column());
    // track_id is empty only for a row out of range, which the check above has ruled out.
    if (role == TrackIdRole)
        return QVariant::fromValue<qlonglong>(*track_id(index.row()));
    return {};
}
