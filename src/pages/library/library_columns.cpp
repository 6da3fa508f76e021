// The library table's column widths, head, dragging and scrolling.

#include "pages/library/library_columns.h"

#include "app/app_services.h"
#include "app/i18n/localized_label.h"
#include "app/wheel.h"
#include "pages/library/library_model.h"
#include "pages/library/library_page.h"
#include "pages/library/library_view.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <numeric>
#include <cmath>
#include <vector>

QList<int> fit_library_columns(const QList<double>& widths, int available, const QList<int>& minimum)
{
    const qsizetype n = minimum.size();
    QList<int> result(n, 0);
    if (n == 0)
        return result;

    int minimum_sum = 0;
    for (int m : minimum)
        minimum_sum += m;

    // Too narrow for every minimum: the minimums, scaled down.
    if (available < minimum_sum) {
        const double factor = static_cast<double>(available) / minimum_sum;
        int used = 0;
        for (qsizetype i = 0; i + 1 < n; ++i) {
            // nearbyint rounds halves to the even neighbour in the default rounding mode.
            result[i] = std::max(1, static_cast<int>(std::nearbyint(minimum[i] * factor)));
            used += result[i];
        }
        result[n - 1] = available - used;
        return result;
    }

    double total = 0;
    for (double w : widths)
        total += w;
    if (total == 0)
        total = 1;
    QList<double> scaled(n);
    for (qsizetype i = 0; i < n; ++i)
        scaled[i] = widths.value(i) * available / total;

    QList<double> share(n, 0.0);
    QList<bool> active(n, true);
    double remaining = available;
    for (;;) {
        double divisor = 0;
        bool any_active = false;
        for (qsizetype i = 0; i < n; ++i) {
            if (active[i]) {
                divisor += scaled[i];
                any_active = true;
            }
        }
        if (!any_active)
            break;
        if (divisor == 0)
            divisor = 1;
        bool violated = false;
        QList<bool> violating(n, false);
        for (qsizetype i = 0; i < n; ++i) {
            if (active[i] && remaining * scaled[i] / divisor < minimum[i]) {
                violating[i] = true;
                violated = true;
            }
        }
        if (!violated) {
            for (qsizetype i = 0; i < n; ++i) {
                if (active[i])
                    share[i] = remaining * scaled[i] / divisor;
            }
            break;
        }
        for (qsizetype i = 0; i < n; ++i) {
            if (violating[i]) {
                share[i] = minimum[i];
                remaining -= minimum[i];
                active[i] = false;
            }
        }
    }

    int used = 0;
    for (qsizetype i = 0; i < n; ++i) {
        result[i] = static_cast<int>(share[i]);  // toward zero
        used += result[i];
    }
    result[n - 1] += available - used;
    return result;
}

QList<int> library_column_minimums(bool key, bool location)
{
    QList<int> minimums(LIBRARY_COLUMN_MINIMUMS.begin(), LIBRARY_COLUMN_MINIMUMS.end());
    if (location)
        minimums.insert(ColPosition + 1, LIBRARY_LOCATION_MINIMUM);
    if (key)
        minimums.insert(ColBpm + 1, LIBRARY_KEY_MINIMUM);
    return minimums;
}

QList<double> library_column_shares(bool key, bool location)
{
    QList<double> shares(LIBRARY_COLUMN_SHARES.begin(), LIBRARY_COLUMN_SHARES.end());
    if (location)
        shares.insert(ColPosition + 1, LIBRARY_LOCATION_SHARE);
    if (key)
        shares.insert(ColBpm + 1, LIBRARY_KEY_SHARE);
    return shares;
}

namespace {

// Code-point boundaries of `text` from the start, up to and including `limit` UTF-16
// units (a surrogate pair is one character and is never split).
std::vector<qsizetype> character_ends(const QString& text, qsizetype limit)
{
    std::vector<qsizetype> ends;
    qsizetype i = 0;
    const qsizetype size = std::min(limit, text.size());
    while (i < size) {
        const bool pair = i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate();
        i += pair ? 2 : 1;
        ends.push_back(i);
    }
    return ends;
}

}  // namespace

QString fit_library_cell_text(const QString& value, int width, const QFont& font)
{
    const QString text = value.isEmpty() ? QString::fromUtf8("—") : value;
    const int room = std::max(1, width - 22);
    const QFontMetrics metrics(font);
    const QString dots = QStringLiteral("..");

    // The rule: the text when it fits, else the longest start of it (whole characters)
    // that fits with ".." after it, else "..". Widths grow with every added character,
    // so the cut point is found by halving, and no more text is ever measured than
    // about twice what fits: first the smallest start that is already too wide.
    qsizetype probe = 64;
    for (;;) {
        if (probe >= text.size()) {
            if (metrics.horizontalAdvance(text) <= room)
                return text;
            probe = text.size();
            break;
        }
        if (metrics.horizontalAdvance(text.left(probe)) > room)
            break;
        probe *= 2;
    }

    // Candidates: every start of fewer characters than `probe` units.
    const std::vector<qsizetype> ends = character_ends(text, probe);
    // The longest candidate that fits with the dots; ends.back() is the too-wide one.
    std::size_t low = 0, high = ends.size() - 1;  // answer lies in [low, high) as a count of characters
    qsizetype best = -1;
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (metrics.horizontalAdvance(text.left(ends[mid]) + dots) <= room) {
            best = ends[mid];
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return best < 0 ? dots : text.left(best) + dots;
}

// ---- Head widgets ------------------------------------------------------------

LibraryHead::LibraryHead(QWidget* parent) : QFrame(parent) {}

void LibraryHead::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (width_changed)
        width_changed();
}

void LibraryHead::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (width_changed)
        width_changed();
}

void LibraryHead::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && pressed)
        pressed(qRound(event->position().x()));
}

void LibraryHead::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (menu_requested)
        menu_requested(event->globalPos());
}

ColumnGrip::ColumnGrip(QWidget* parent, int boundary) : QFrame(parent), boundary_(boundary) {}

void ColumnGrip::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && pressed)
        pressed(boundary_, qRound(event->globalPosition().x()));
}

void ColumnGrip::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if ((event->buttons() & Qt::LeftButton) && moved)
        moved(qRound(event->globalPosition().x()));
}

void ColumnGrip::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && released)
        released();
}

// ---- LibraryPage: fitting, layout, drag, wheel ------------------------------------

QList<int> LibraryPage::fit_library_columns(const QList<double>& widths, int available, const QList<int>& minimum)
{
    return ::fit_library_columns(widths, available, minimum);
}

QString LibraryPage::library_cell_text(const QString& value, int width, const QFont& font)
{
    return fit_library_cell_text(value, width, font);
}

void LibraryPage::resize_library_headers()
{
    if (!is_current() || !library_tablehead_)
        return;
    // Until the head is shown its width is not the laid-out one.
    if (!library_tablehead_->isVisible())
        return;
    const int width = library_tablehead_->width();
    if (width < LIBRARY_MIN_HEAD_WIDTH)
        return;
    const bool key = key_column_shown();
    const bool location = location_column_shown();
    const QList<int> minimum = library_column_minimums(key, location);
    if (state_.library_column_widths && state_.library_column_widths->size() != minimum.size()) {
        // Widths kept from before a column was shown or hidden elsewhere: taken as those
        // of the columns of that count closest to the ones shown now.
        const std::vector<LibraryColumn> now = library_columns(key, location);
        std::vector<LibraryColumn> before;
        for (const bool k : {key, !key})
            for (const bool l : {location, !location})
                if (before.empty() && static_cast<int>(library_columns(k, l).size()) == state_.library_column_widths->size())
                    before = library_columns(k, l);
        fit_widths_to_columns(before, now);
    }
    if (!state_.library_column_widths) {
        QList<double> weights;
        for (double share : library_column_shares(key, location))
            weights.append(width * share);
        state_.library_column_widths = fit_library_columns(weights, width, minimum);
    } else if (!state_.library_last_width || width != *state_.library_last_width) {
        // The current widths are the weights: dragged proportions carry over.
        const QList<double> weights(state_.library_column_widths->begin(), state_.library_column_widths->end());
        state_.library_column_widths = fit_library_columns(weights, width, minimum);
    }
    state_.library_last_width = width;
    layout_library_columns();
}

void LibraryPage::fit_widths_to_columns(const std::vector<LibraryColumn>& before,
                                        const std::vector<LibraryColumn>& after)
{
    if (!state_.library_column_widths)
        return;
    const QList<int>& widths = *state_.library_column_widths;
    if (widths.size() != static_cast<int>(before.size())) {
        state_.library_column_widths.reset();  // a first fit
        return;
    }
    // A column shown takes its share of the head; the others keep their proportions.
    const int head = std::accumulate(widths.begin(), widths.end(), 0);
    QList<int> fitted;
    for (const LibraryColumn column : after) {
        const auto at = std::find(before.begin(), before.end(), column);
        if (at != before.end())
            fitted.append(widths[static_cast<int>(at - before.begin())]);
        else if (column == ColKey)
            fitted.append(std::max(LIBRARY_KEY_MINIMUM, static_cast<int>(head * LIBRARY_KEY_SHARE)));
        else
            fitted.append(std::max(LIBRARY_LOCATION_MINIMUM, static_cast<int>(head * LIBRARY_LOCATION_SHARE)));
    }
    state_.library_column_widths = fitted;
    // Fitted again to the head by resize_library_headers.
    state_.library_last_width.reset();
}

void LibraryPage::layout_library_columns()
{
    if (!state_.library_column_widths || state_.library_column_widths->isEmpty() || !is_current())
        return;
    const QList<int>& widths = *state_.library_column_widths;
    int x = 0;
    for (int i = 0; i < widths.size(); ++i) {
        const int w = widths[i];
        if (i < library_headers_.size() && library_headers_[i])
            library_headers_[i]->setGeometry(x, 0, w, LIBRARY_HEAD_HEIGHT);
        if (i + 1 < widths.size() && i < library_resize_grips_.size() && library_resize_grips_[i]) {
            library_resize_grips_[i]->setGeometry(x + w - LIBRARY_GRIP_WIDTH / 2, 0, LIBRARY_GRIP_WIDTH,
                                                 LIBRARY_HEAD_HEIGHT);
            library_resize_grips_[i]->raise();
        }
        x += w;
    }
    // The rows draw their cells from the same integers, so every edge lines up.
    if (library_view_)
        library_view_->set_column_widths(widths);
}

void LibraryPage::begin_library_column_drag(int boundary, int screen_x)
{
    if (!state_.library_column_widths || boundary < 0 || boundary + 1 >= state_.library_column_widths->size())
        return;
    state_.library_drag_state = LibraryState::DragState{boundary, screen_x, (*state_.library_column_widths)[boundary],
                                          (*state_.library_column_widths)[boundary + 1]};
}

void LibraryPage::drag_library_column(int screen_x)
{
    if (!state_.library_drag_state || !is_current() || !state_.library_column_widths)
        return;
    const LibraryState::DragState& drag = *state_.library_drag_state;
    const int delta = screen_x - drag.screen_x;
    const int pair = drag.left + drag.right;
    const int left = std::max(LIBRARY_DRAG_FLOOR, std::min(drag.left + delta, pair - LIBRARY_DRAG_FLOOR));
    (*state_.library_column_widths)[drag.boundary] = left;
    (*state_.library_column_widths)[drag.boundary + 1] = pair - left;
    layout_library_columns();
}

void LibraryPage::end_library_column_drag()
{
    state_.library_drag_state.reset();
}

void LibraryPage::scroll_rows(QWheelEvent* event)
{
    if (event)
        event->accept();
    if (!event || !is_current() || !library_view_)
        return;
    const double delta = wheel_delta(*event, services_.env().is_macos);
    if (delta == 0)
        return;
    const int content = library_view_->content_height();
    const int view = std::max(library_view_->viewport()->height(), 1);
    const int largest = std::max(content - view, 0);
    if (largest == 0) {
        library_view_->scroll_to(0);
        return;
    }
    const double step = -delta * (services_.env().is_macos ? 2.5 : 0.4);
    const double target = std::clamp(library_view_->offset() + step, 0.0, static_cast<double>(largest));
    library_view_->scroll_to(static_cast<int>(std::lround(target)));
}
