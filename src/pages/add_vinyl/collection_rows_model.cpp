#include "pages/add_vinyl/collection_rows_model.h"

#include "app/collection_import.h"
#include "app/palette.h"
#include "app/utf8_text.h"
#include "app/app_services.h"
#include "pages/add_vinyl/collection_texts.h"

CollectionRowsModel::CollectionRowsModel(CollectionImport& run, const AppServices& app, QObject* parent)
    : QAbstractTableModel(parent), run_(run), app_(app)
{
    connect(&run, &CollectionImport::rows_resetting, this, [this] { beginResetModel(); });
    connect(&run, &CollectionImport::rows_reset, this, [this] { endResetModel(); });
    connect(&run, &CollectionImport::row_changed, this,
            [this](int row) { Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1)); });
    connect(&run, &CollectionImport::statuses_changed, this,
            [this] { Q_EMIT dataChanged(index(0, Status), index(rowCount() - 1, Status)); });
}

int CollectionRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(run_.rows().size());
}

int CollectionRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CollectionRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const CollectionImport::Row& row = run_.rows()[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        QString text;
        switch (index.column()) {
        case Artist: text = text_of(row.item.artist); break;
        case Title: text = text_of(row.item.title); break;
        case Year: text = text_of(row.item.year); break;
        case Format: text = text_of(row.item.format); break;
        case Label: text = text_of(row.item.label); break;
        case Status: text = CollectionTexts(app_).status(row); break;
        default: break;
        }
        // A cell shows a line; a hostile 1 MB title is cut long before it reaches the painter.
        constexpr qsizetype SHOWN = 300;
        if (text.size() > SHOWN)
            text = text.left(SHOWN) + QString::fromUtf8("…");
        return text;
    }
    if (role == Qt::ForegroundRole && index.column() == Status) {
        const Palette& colours = app_.palette();
        switch (CollectionImport::tally_of(row.status)) {
        case CollectionImport::Tally::Failed: return colours.RED;
        case CollectionImport::Tally::Skipped: return colours.MUTED;
        default: return colours.TEXT;
        }
    }
    return {};
}

QVariant CollectionRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Artist: return app_.tr("Artist");
    case Title: return app_.tr("Title");
    case Year: return app_.tr("Year");
    case Format: return app_.tr("Format");
    case Label: return app_.tr("Label / Cat. No.");
    case Status: return app_.tr("Status");
    default: return {};
    }
}
