#pragma once
// A printed list: a crate, a bag's pull list, the library's listing. Every page has a
// header (the list's name, the date, the count and an optional note) and the column
// heads, and a page number at its foot. The rows come in blocks (a record with its
// tracks, or one track): a block that fits on a page is never split across two. The
// columns are as wide as their contents (the heads included); when the page is too
// narrow, the text columns give up room and their cells are shortened with "…", never
// cut inside a character and never drawn into the next column.
//
// The texts arrive ready to print, in the user's language; the document only lays them
// out. Control characters in them print as spaces.

#include "print/paper.h"
#include "print/print_document.h"

#include <QPageSize>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace print {


struct ListColumn {
    QString head;
    // A text column gives up room when the page is too narrow (never below its head's
    // width); the others (numbers, positions, keys) keep their width.
    bool shrinks = true;
    bool right_aligned = false;
};
inline ListColumn text_column(const QString& head)
{
    ListColumn column;
    column.head = head;
    return column;
}
inline ListColumn fixed_column(const QString& head, bool right_aligned = false)
{
    ListColumn column;
    column.head = head;
    column.shrinks = false;
    column.right_aligned = right_aligned;
    return column;
}

struct ListBlock {
    // One text per column on each line; a missing or empty text prints nothing.
    std::vector<std::vector<QString>> lines;
    bool flagged = false;  // printed in italics (a record without a place in a pull list)
};

struct ListContent {
    QString title;    // the list's name
    QString date;     // the day it is printed, as shown
    QString count;    // "12 records", "3 of 5,000 tracks"
    QString note;     // a second line under the title (the search applied, the gig's date); may be empty
    QString page_of;  // "Page {page} of {pages}"
    bool tick_boxes = false;  // a box to tick by hand before each block's first line
    bool landscape = false;
    std::vector<ListColumn> columns;
    std::vector<ListBlock> blocks;
};

// The content is shared, never changed: a copy of the document (or the document itself)
// may be painted on a background job while the page that gathered it goes on. The
// pages (a count of lines, quick) and the columns (every cell measured: a second for
// 100,000 tracks) are each laid out once, when first asked for, on the thread that
// asks: page_count() for the pages, paint_page() and the columns' accessors for the
// columns, which for a long list is the job that writes it, not the event thread.
// Copies share that layout.
class ListDocument : public PrintDocument {
public:
    ListDocument(std::shared_ptr<const ListContent> content, Paper paper);

    QPageLayout page_layout() const override;
    int page_count() const override { return static_cast<int>(paged().page_starts.size()); }
    void paint_page(QPainter& painter, int index, const PageCanvas& canvas) const override;
    QString title() const override;

    // The layout, in millimetres: each column's left edge and width (the tick box's
    // column first when there is one), and the first block on each page.
    const std::vector<double>& column_left_mm() const { return measured().left; }
    const std::vector<double>& column_width_mm() const { return measured().width; }
    int first_block_of_page(int index) const { return paged().page_starts[static_cast<std::size_t>(index)].block; }

    static constexpr double MARGIN_MM = 12.0;
    static constexpr double GAP_MM = 2.5;  // between two columns
    static constexpr double BODY_POINTS = 8.5;

private:
    struct Place {
        int block = 0;
        int line = 0;
    };
    struct Layout {
        std::once_flag columns_once;
        std::vector<double> left;
        std::vector<double> width;
        std::once_flag pages_once;
        std::vector<Place> page_starts;
    };
    const Layout& measured() const;  // the columns laid out
    const Layout& paged() const;     // the pages laid out
    void lay_out_columns(Layout& layout) const;
    void lay_out_pages(Layout& layout) const;
    void paint_header(QPainter& painter, int index, const PageCanvas& canvas) const;

    std::shared_ptr<const ListContent> content_;
    Paper paper_;
    double page_width_mm_ = 0;
    double page_height_mm_ = 0;
    double line_mm_ = 0;
    double body_top_mm_ = 0;
    double body_bottom_mm_ = 0;
    bool tick_column_ = false;
    std::shared_ptr<Layout> layout_;
};

// A text as it prints in one line: control characters (line breaks, tabs, NULs) and
// the marks that reorder text as spaces, and at most `limit` characters kept (whole
// characters, never half of one), with `cut` told whether any were dropped.
QString printable_line(const QString& text, int limit, bool* cut = nullptr);

} // namespace print
