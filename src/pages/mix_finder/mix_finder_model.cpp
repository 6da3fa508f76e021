#include "pages/mix_finder/mix_finder_model.h"

#include "analysis/pcm.h"
#include "app/app_services.h"
#include "app/utf8_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// The start of a stored text, cut to a cell's length.
QString cut_text(const char* text, int max_chars)
{
    const std::size_t bytes = std::min<std::size_t>(std::strlen(text), static_cast<std::size_t>(max_chars) * 4);
    return QString::fromUtf8(text, static_cast<qsizetype>(bytes)).left(max_chars);
}

// The tempo of a stored value the library counts as one, else NaN.
double stored_tempo(const LibraryCollection& collection, int row)
{
    if (collection.lacks_tempo(row))
        return std::numeric_limits<double>::quiet_NaN();
    const char* text = collection.text(row, LibraryCollection::BpmText);
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return end != text && std::isfinite(value) && value > 0.0 ? value : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

// A pitch as the finder shows it: one decimal with its sign ("+3.2 %", "−1.5 %", "0.0 %").
QString mix_pitch_text(double percent)
{
    const double tenth = std::round(percent * 10.0) / 10.0;
    if (tenth == 0.0)
        return QStringLiteral("0.0 %");
    const QString digits = text_of(format_tenth(std::fabs(tenth)));
    return (tenth > 0.0 ? QStringLiteral("+") : QString::fromUtf8("−")) + digits + QStringLiteral(" %");
}

MixFinderModel::MixFinderModel(const AppServices& services, QObject* parent)
    : QAbstractTableModel(parent), services_(services), colours_(services.palette())
{
}

void MixFinderModel::set_collection(std::shared_ptr<const LibraryCollection> collection,
                                    std::map<std::int64_t, QString> locations)
{
    beginResetModel();
    collection_ = std::move(collection);
    locations_ = std::move(locations);
    const int n = collection_ ? collection_->size() : 0;
    std::vector<double> bpm(static_cast<std::size_t>(n));
    std::vector<std::int8_t> key(static_cast<std::size_t>(n));
    std::vector<std::uint32_t> order(static_cast<std::size_t>(n));
    std::vector<std::pair<std::string, int>> genre_rows;
    // A gone row (a track deleted since the listing was read) has no tempo to rank by.
    for (int row = 0; row < n; ++row) {
        const bool gone = collection_->gone(row);
        bpm[static_cast<std::size_t>(row)] =
            gone ? std::numeric_limits<double>::quiet_NaN() : stored_tempo(*collection_, row);
        key[static_cast<std::size_t>(row)] = static_cast<std::int8_t>(gone ? -1 : collection_->key(row).value_or(-1));
    }
    if (collection_) {
        const std::vector<int>& library_order = collection_->library_order();
        for (std::size_t i = 0; i < library_order.size(); ++i)
            order[static_cast<std::size_t>(library_order[i])] = static_cast<std::uint32_t>(i);
    }
    finder_ = std::make_unique<mix::MixFinder>(bpm, key, order);

    // The genres present, each once, in a case-blind order.
    genres_.clear();
    genre_names_.clear();
    genre_of_.assign(static_cast<std::size_t>(n), -1);
    std::map<std::string, std::vector<int>> rows_by_genre;
    for (int row = 0; row < n; ++row) {
        const char* genre = collection_->text(row, LibraryCollection::Genre);
        if (*genre && !collection_->gone(row))
            rows_by_genre[genre].push_back(row);
    }
    std::vector<const std::pair<const std::string, std::vector<int>>*> sorted;
    for (const auto& entry : rows_by_genre)
        sorted.push_back(&entry);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
        return QString::compare(cut_text(a->first.c_str(), MAX_CELL_CHARS), cut_text(b->first.c_str(), MAX_CELL_CHARS),
                                Qt::CaseInsensitive) < 0;
    });
    for (const auto* entry : sorted) {
        const auto index = static_cast<std::int32_t>(genres_.size());
        genres_.push_back(entry->first);
        genre_names_.push_back(cut_text(entry->first.c_str(), MAX_CELL_CHARS));
        for (int row : entry->second)
            genre_of_[static_cast<std::size_t>(row)] = index;
    }
    kept_.clear();
    rows_.clear();
    split_ = compatible_ = 0;
    endResetModel();
}

void MixFinderModel::rank(const mix::Current& current, double range, mix::Rule rule,
                          std::optional<std::int64_t> skip)
{
    if (!finder_)
        return;
    std::size_t skipped = mix::MixFinder::NONE;
    if (skip && collection_) {
        // Ids ascend with the rows.
        int low = 0, high = collection_->size();
        while (low < high) {
            const int mid = low + (high - low) / 2;
            if (collection_->id(mid) < *skip)
                low = mid + 1;
            else
                high = mid;
        }
        if (low < collection_->size() && collection_->id(low) == *skip)
            skipped = static_cast<std::size_t>(low);
    }
    finder_->rank(current, range, rule, skipped);
    relist();
}

void MixFinderModel::set_filter(const QString& search, int genre)
{
    kept_.clear();
    const QString text = search.trimmed();
    if (collection_ && (!text.isEmpty() || genre >= 0)) {
        kept_.assign(static_cast<std::size_t>(collection_->size()), 0);
        if (text.isEmpty()) {
            std::fill(kept_.begin(), kept_.end(), 1);
        } else {
            for (int row : collection_->filter(text, false, false))
                kept_[static_cast<std::size_t>(row)] = 1;
        }
        if (genre >= 0)
            for (std::size_t row = 0; row < kept_.size(); ++row)
                if (genre_of_[row] != genre)
                    kept_[row] = 0;
    }
    relist();
}

void MixFinderModel::relist()
{
    beginResetModel();
    rows_.clear();
    split_ = compatible_ = 0;
    if (finder_) {
        const auto ranked = finder_->ranked();
        const std::size_t in_range = finder_->in_range_count();
        const std::size_t compatible = finder_->compatible_count();
        rows_.reserve(kept_.empty() ? ranked.size() : 0);
        for (std::size_t i = 0; i < ranked.size(); ++i) {
            const std::uint32_t position = ranked[i];
            if (!kept_.empty() && !kept_[position])
                continue;
            rows_.push_back(static_cast<int>(position));
            if (i < in_range)
                ++split_;
            if (i < compatible)
                ++compatible_;
        }
    }
    endResetModel();
}

std::optional<int> MixFinderModel::separator_row() const
{
    if (rows_.size() > split_)
        return static_cast<int>(split_);
    return std::nullopt;
}

std::optional<int> MixFinderModel::record_row(int row) const
{
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    const auto r = static_cast<std::size_t>(row);
    if (r < split_)
        return rows_[r];
    if (r == split_)
        return std::nullopt;  // the caption
    return rows_[r - 1];
}

std::optional<std::int64_t> MixFinderModel::track_id(int row) const
{
    const std::optional<int> record = record_row(row);
    if (!record)
        return std::nullopt;
    return collection_->id(*record);
}

int MixFinderModel::row_of(std::int64_t id) const
{
    for (int row = 0; row < rowCount(); ++row)
        if (track_id(row) == id)
            return row;
    return -1;
}

std::optional<mix::Match> MixFinderModel::match_at(int row) const
{
    const std::optional<int> record = record_row(row);
    if (!record)
        return std::nullopt;
    return finder_->match(static_cast<std::size_t>(*record));
}

QString MixFinderModel::field(int record, LibraryCollection::Field f) const
{
    return cut_text(collection_->text(record, f), MAX_CELL_CHARS);
}

QString MixFinderModel::relation_text(const mix::Match& m) const
{
    using musical_key::Relation;
    switch (m.key_match) {
    case mix::KeyMatch::NoKey: return services_.tr("tempo only");
    case mix::KeyMatch::BetweenKeys: return services_.tr("between keys");
    case mix::KeyMatch::Clean: break;
    }
    const bool up = m.wheel_steps > 0;
    switch (m.nearest) {
    case Relation::Same: return services_.tr("same key");
    case Relation::Step: return up ? QStringLiteral("+1") : QString::fromUtf8("−1");
    case Relation::Relative: return services_.tr("relative");
    case Relation::RelativeStep: return services_.tr(up ? "relative +1" : "relative −1");
    case Relation::TwoSteps: return up ? QStringLiteral("+2") : QString::fromUtf8("−2");
    case Relation::None: break;
    }
    return services_.tr("no match");
}

QString MixFinderModel::cell_value(int row, int column) const
{
    if (separator_row() == row)
        return column == 0 ? services_.tr("Out of the deck's range") : QString();
    const std::optional<int> record = record_row(row);
    if (!record)
        return {};
    const int r = *record;
    QString value;
    switch (column) {
    case ColArtist: value = field(r, LibraryCollection::Artist); break;
    case ColTitle: value = field(r, LibraryCollection::Title); break;
    case ColAlbum: value = field(r, LibraryCollection::Album); break;
    case ColPosition: value = field(r, LibraryCollection::Side); break;
    case ColBpm: value = collection_->bpm_display(r).left(MAX_CELL_CHARS).trimmed(); break;
    case ColKey: value = services_.key_name(collection_->key(r)); break;
    case ColLocation: {
        auto found = locations_.find(collection_->id(r));
        if (found != locations_.end())
            value = found->second.left(MAX_CELL_CHARS);
        break;
    }
    default: {
        const mix::Match m = finder_->match(static_cast<std::size_t>(r));
        if (column == ColPitch) {
            value = mix_pitch_text(m.pitch);
            if (m.tempo == mix::TempoMatch::HalfTime)
                value += QString::fromUtf8(" · ") + services_.tr("half tempo");
            else if (m.tempo == mix::TempoMatch::DoubleTime)
                value += QString::fromUtf8(" · ") + services_.tr("double tempo");
        } else if (column == ColSoundsIn) {
            if (m.candidate_key)
                value = services_.key_name(m.candidate_key->key.code());
        } else if (column == ColRelation) {
            value = relation_text(m);
        }
        break;
    }
    }
    return value.isEmpty() ? QString::fromUtf8("—") : value;
}

int MixFinderModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return static_cast<int>(rows_.size() + (rows_.size() > split_ ? 1 : 0));
}

int MixFinderModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant MixFinderModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    const bool caption = separator_row() == row;
    const auto r = static_cast<std::size_t>(row);
    const bool in_range = r < split_;
    const bool compatible = r < compatible_;
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: return cell_value(row, column);
    case Qt::ToolTipRole:
        if (caption || column == ColRelation || column == ColPitch)
            return {};
        return cell_value(row, column);
    case TrackIdRole:
        if (const auto id = track_id(row))
            return QVariant::fromValue<qlonglong>(*id);
        return {};
    case Qt::ForegroundRole:
        if (caption || !in_range)
            return colours_.MUTED;
        if (compatible && (column == ColRelation || column == ColPitch || column == ColSoundsIn))
            return colours_.RED;
        if (!compatible && column == ColRelation)
            return colours_.MUTED;
        return colours_.TEXT;
    case Qt::BackgroundRole:
        if (caption)
            return colours_.PANEL;
        return {};
    case Qt::FontRole:
        if (caption)
            return ui_font(10, true);
        return ui_font(11, compatible && (column == ColRelation || column == ColPitch || column == ColTitle));
    default: return {};
    }
}

QVariant MixFinderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headers_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return headers_[section];
}
