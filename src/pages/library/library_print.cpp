// The library's listing as a printed list: what the table shows now (the search and
// the filters applied, in its order), one line per track, with the columns shown.

#include "pages/library/library_page.h"

#include "app/app_services.h"
#include "app/key_field.h"
#include "app/list_print_dialog.h"
#include "app/location_field.h"
#include "app/print_lists.h"
#include "pages/library/library_columns.h"
#include "pages/library/library_model.h"

#include <QDate>

std::shared_ptr<const print::ListContent> LibraryPage::listing_print_content(const QDate& today) const
{
    auto content = std::make_shared<print::ListContent>();
    fill_list_header(services_, *content, today);
    content->title = services_.tr("Library listing");
    content->landscape = true;
    if (!library_model_) {
        return content;
    }
    const LibraryModel& model = *library_model_;
    const int rows = model.rowCount();
    const int columns = model.columnCount();
    for (int c = 0; c < columns; ++c) {
        const LibraryColumn column = model.column_at(c);
        print::ListColumn head;
        if (column == ColKey) {
            head.head = services_.tr(KEY_CAPTION);
        } else if (column == ColLocation) {
            head.head = services_.tr(LOCATION_CAPTION);
        } else {
            head.head = services_.tr(library_column_titles[static_cast<std::size_t>(column)]);
        }
        head.shrinks = column == ColArtist || column == ColTitle || column == ColAlbum || column == ColGenre ||
                       column == ColNote || column == ColLocation;
        head.right_aligned = column == ColRpm || column == ColBpm;
        content->columns.push_back(head);
    }
    content->blocks.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        print::ListBlock block;
        std::vector<QString> line;
        line.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            line.push_back(model.cell_value(r, c));
        }
        block.lines.push_back(std::move(line));
        content->blocks.push_back(std::move(block));
    }
    content->count = rows == model.total()
                         ? (rows == 1 ? services_.tr("1 track") : services_.tr("%1 tracks").arg(rows))
                         : services_.tr("%1 of %2 tracks").arg(rows).arg(model.total());

    // What narrowed the listing and how it is ordered.
    QStringList note;
    const QString search = state_.search_var.get().trimmed();
    if (!search.isEmpty()) {
        note << services_.tr("Search: “%1”").arg(search);
    }
    if (state_.filter_remix) {
        note << services_.tr("Remix");
    }
    if (state_.filter_twelve) {
        note << QStringLiteral("12\"");
    }
    if (state_.filter_no_location) {
        note << services_.tr("Without a location");
    } else if (!state_.filter_location.trimmed().isEmpty()) {
        note << services_.tr("Location: %1").arg(state_.filter_location.trimmed());
    }
    if (state_.filter_out_in_bag) {
        note << services_.tr("Out in a bag");
    }
    if (model.key_order()) {
        note << services_.tr("In key order");
    } else if (model.location_order()) {
        note << services_.tr("In location order");
    }
    content->note = note.join(QStringLiteral("  ·  "));
    return content;
}

void LibraryPage::print_listing()
{
    ListPrintDialog::open(services_, nav_, nav_.main_window(), listing_print_content(QDate::currentDate()), this);
}
