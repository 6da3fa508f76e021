#include "pages/library/library_model.h"

#include "analysis/musical_key.h"
#include "app/form_widgets.h"
#include "store/location_order.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_map>

std::vector<LibraryColumn> library_columns(bool key, bool location)
{
    std::vector<LibraryColumn> columns = {ColArtist, ColTitle, ColAlbum, ColRpm, ColBpm, ColPosition, ColGenre, ColNote};
    if (location)
        columns.insert(columns.begin() + ColPosition + 1, ColLocation);
    if (key)
        columns.insert(columns.begin() + ColBpm + 1, ColKey);
    return columns;
}

namespace {

// `rows` (in library order) by key in wheel order, the keyless last, into `out`: a
// counting sort, which keeps each key's rows in the order they came.
void in_key_order(const LibraryCollection& collection, const std::vector<int>& rows, std::vector<int>& out)
{
    constexpr int KEYLESS = 24;
    static const std::array<int, 24> rank = [] {
        std::array<int, 24> r{};
        for (int code = 0; code < 24; ++code)
            r[static_cast<std::size_t>(code)] = musical_key::wheel_order(musical_key::MusicalKey::from_code(code));
        return r;
    }();
    std::array<std::size_t, KEYLESS + 2> start{};
    std::vector<std::uint8_t> ranks(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::optional<int> key = collection.key(rows[i]);
        ranks[i] = static_cast<std::uint8_t>(key ? rank[static_cast<std::size_t>(*key)] : KEYLESS);
        ++start[ranks[i] + 1u];
    }
    for (std::size_t r = 1; r < start.size(); ++r)
        start[r] += start[r - 1];
    out.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        out[start[ranks[i]]++] = rows[i];
}

}  // namespace

LibraryModel::LibraryModel(QObject* parent) : QAbstractTableModel(parent) {}

void LibraryModel::set_columns(bool key, bool location)
{
    if (key == key_column() && location == location_column())
        return;
    beginResetModel();
    columns_ = library_columns(key, location);
    endResetModel();
}

const LibraryModel::LocationIndex& LibraryModel::locations()
{
    if (!locations_.of_row.empty() || !collection_ || collection_->size() == 0)
        return locations_;
    const auto n = static_cast<std::size_t>(collection_->size());
    LocationIndex index;
    index.of_row.resize(n);
    std::unordered_map<std::string_view, int> seen;
    std::vector<location_order::Key> keys;
    for (std::size_t r = 0; r < n; ++r) {
        const std::string_view text = collection_->text(static_cast<int>(r), LibraryCollection::Location);
        const auto [at, added] = seen.try_emplace(text, static_cast<int>(keys.size()));
        if (added) {
            keys.push_back(location_order::key_of(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
            index.folded.push_back(keys.back().fold);
        }
        index.of_row[r] = at->second;
    }
    std::vector<int> sorted(keys.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    std::sort(sorted.begin(), sorted.end(), [&](int a, int b) {
        return location_order::compare(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)]) < 0;
    });
    index.rank.assign(keys.size(), 0);
    int rank = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const auto d = static_cast<std::size_t>(sorted[i]);
        if (i > 0 && location_order::compare(keys[static_cast<std::size_t>(sorted[i - 1])], keys[d]) != 0)
            ++rank;
        index.rank[d] = rank;
    }
    index.ranks = rank + 1;
    locations_ = std::move(index);
    return locations_;
}

void LibraryModel::keep_location_filtered(std::vector<int>& rows)
{
    const LocationFilter& f = location_filter_;
    const QString prefix = location_order::folded(f.prefix);
    if (f.without || !prefix.isEmpty()) {
        // Each distinct location judged once.
        const LocationIndex& index = locations();
        std::vector<char> keep(index.folded.size());
        for (std::size_t d = 0; d < keep.size(); ++d)
            keep[d] = f.without ? index.folded[d].isEmpty() : index.folded[d].startsWith(prefix);
        std::erase_if(rows, [&](int r) { return !keep[static_cast<std::size_t>(index.of_row[static_cast<std::size_t>(r)])]; });
    }
    if (f.out_in_bag) {
        const std::set<std::int64_t>* out = f.out_in_bag_tracks.get();
        std::erase_if(rows, [&](int r) { return !out || !out->contains(collection_->id(r)); });
    }
}

int LibraryModel::display_column(LibraryColumn column) const
{
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i] == column)
            return static_cast<int>(i);
    }
    return -1;
}

void LibraryModel::set_collection(std::shared_ptr<const LibraryCollection> collection)
{
    beginResetModel();
    collection_ = std::move(collection);
    locations_ = {};
    searched_.clear();
    rows_ = collection_ ? collection_->library_order() : std::vector<int>{};
    endResetModel();
}

void LibraryModel::apply_filter(const QString& search, bool remix, bool twelve)
{
    beginResetModel();
    // Into the memory the last listing used: a fresh block would cost a page fault for
    // every 4 KB of it.
    const std::vector<int>& searched = searched_rows(search, remix, twelve);
    rows_.assign(searched.begin(), searched.end());
    if (collection_ && location_filter_.active())
        keep_location_filtered(rows_);
    if (key_order_ && collection_) {
        in_key_order(*collection_, rows_, sorted_);
        rows_.swap(sorted_);
    } else if (location_order_ && collection_ && !rows_.empty()) {
        // A counting sort by rank, which keeps each location's rows in library order.
        const LocationIndex& index = locations();
        std::vector<int> rank(rows_.size());
        std::vector<std::size_t> start(static_cast<std::size_t>(index.ranks) + 1, 0);
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            rank[i] = index.rank[static_cast<std::size_t>(index.of_row[static_cast<std::size_t>(rows_[i])])];
            ++start[static_cast<std::size_t>(rank[i]) + 1];
        }
        for (std::size_t k = 1; k < start.size(); ++k)
            start[k] += start[k - 1];
        sorted_.resize(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i)
            sorted_[start[static_cast<std::size_t>(rank[i])]++] = rows_[i];
        rows_.swap(sorted_);
    }
    endResetModel();
}

const std::vector<int>& LibraryModel::searched_rows(const QString& search, bool remix, bool twelve)
{
    static const std::vector<int> none;
    if (!collection_)
        return none;
    // What cannot lead to this search any more goes: another text, other title filters.
    std::erase_if(searched_, [&](const Searched& s) {
        return s.remix != remix || s.twelve != twelve ||
               (s.search != search && !LibraryCollection::narrows(s.search, search));
    });
    if (search.isEmpty() && !remix && !twelve)
        return collection_->library_order();
    const Searched* base = nullptr;  // the shortest list that holds every row wanted
    for (const Searched& s : searched_) {
        if (s.search == search)
            return s.rows;
        if (!base || s.rows.size() < base->rows.size())
            base = &s;
    }
    // A list of most of the collection is no shortcut: the search's one pass over all
    // the texts reads as fast as those rows one by one.
    if (base && base->rows.size() > static_cast<std::size_t>(collection_->size()) / 2)
        base = nullptr;
    std::vector<int> rows = base ? collection_->filter_within(base->rows, search, remix, twelve)
                                 : collection_->filter(search, remix, twelve);
    searched_.push_back({search, remix, twelve, std::move(rows)});
    // At most twice as many rows kept as the collection holds, the oldest lists dropped
    // first.
    std::size_t kept = 0;
    for (const Searched& s : searched_)
        kept += s.rows.size();
    while (searched_.size() > 1 && kept > 2 * static_cast<std::size_t>(collection_->size())) {
        kept -= searched_.front().rows.size();
        searched_.erase(searched_.begin());
    }
    return searched_.back().rows;
}

std::optional<std::int64_t> LibraryModel::track_id(int row) const
{
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    return collection_->id(rows_[static_cast<std::size_t>(row)]);
}

QString LibraryModel::cell_value(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    const int r = rows_[static_cast<std::size_t>(row)];
    QString value;
    switch (column_at(column)) {
    case ColArtist: value = QString::fromUtf8(collection_->text(r, LibraryCollection::Artist)); break;
    case ColTitle: value = QString::fromUtf8(collection_->text(r, LibraryCollection::Title)); break;
    case ColAlbum: value = QString::fromUtf8(collection_->text(r, LibraryCollection::Album)); break;
    case ColRpm: value = QString::fromUtf8(collection_->text(r, LibraryCollection::Rpm)); break;
    case ColBpm: value = collection_->bpm_display(r); break;
    case ColPosition: value = QString::fromUtf8(collection_->text(r, LibraryCollection::Side)); break;
    case ColGenre: value = QString::fromUtf8(collection_->text(r, LibraryCollection::Genre)); break;
    case ColNote: value = QString::fromUtf8(collection_->text(r, LibraryCollection::Notes)); break;
    case ColLocation: {
        // One line, at most the start a cell can show: 40,000 bytes hold its first 10,000
        // characters whole, however many bytes each takes.
        const char* text = collection_->text(r, LibraryCollection::Location);
        value = one_line(QString::fromUtf8(text, static_cast<qsizetype>(::strnlen(text, 40000))), 10000);
        break;
    }
    case ColKey:
        if (const std::optional<int> key = collection_->key(r); key && key_name_)
            value = key_name_(key);
        break;
    }
    return value.isEmpty() ? QString::fromUtf8("—") : value;
}

int LibraryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LibraryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant LibraryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return cell_value(index.row(), index.column());
    if (role == TrackIdRole)
        return QVariant::fromValue<qlonglong>(*track_id(index.row()));
    if (role == ColumnRole && index.column() < columnCount())
        return static_cast<int>(column_at(index.column()));
    return {};
}
