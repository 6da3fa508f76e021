// The track details window and the release summary window.

#include "pages/details/track_details_window.h"

#include "pages/crates/crate_chooser.h"

#include "app/utf8_text.h"
#include "pages/details/tracklist_view.h"

#include "app/app_services.h"
#include "app/form_widgets.h"
#include "app/i18n/localized_label.h"
#include "app/key_field.h"
#include "app/location_field.h"
#include "app/navigator.h"
#include "app/palette.h"
#include "app/wheel.h"
#include "discogs/covers.h"
#include "discogs/release_lookup.h"
#include "discogs/release_text.h"
#include "platform/background_jobs.h"
#include "platform/dialogs.h"
#include "platform/url_opener.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

// Shows one stored track with its linked release in a window, and a release alone as read-only
// text in a second one. The constructor builds the fixed frame once, then draw() fills the
// scrolling body from the track it was given and the release row read back from the store. A fetch
// loads a release on a worker thread, returns to the GUI thread, writes the row to the store and
// calls draw() again, so the body shows what was stored and not the reply itself. The request
// counter ties these steps together: a result whose number is no longer the latest is dropped.
constexpr int COVER_DISPLAY_SIZE = 142;

// What a label of this window shows of a value: all of it up to 10,000 characters
// (far beyond any real title or note), else that much and "…". Laying out a megabyte
// of text in a wrapping label would hold the window for seconds; the stored value is
// never changed.
constexpr qsizetype SHOWN_CHARACTERS = 10000;
QString shown(const QString& value)
{
    // Lengths here are UTF-16 units, so a text of exactly 10,000 units is returned whole and one
    // of 10,001 comes back as 10,000 units plus the ellipsis.
    if (value.size() <= SHOWN_CHARACTERS)
        return value;
    qsizetype cut = SHOWN_CHARACTERS;
    // A character outside the basic plane takes two units. If the 10,000th unit is the first half
    // of such a pair, the cut moves back to 9,999 so that no broken half is left before the
    // ellipsis.
    if (value[cut - 1].isHighSurrogate())
        --cut;
    return value.left(cut) + QString::fromUtf8("…");
}

// `wrap` is a maximum width in pixels as well as the switch for word wrap; 0 leaves the text
// unwrapped and the width free. Callers may still change wrap and alignment afterwards, as the
// cover label does.
LocalizedLabel* label(QWidget* parent, const QString& text, const QColor& background, const QColor& foreground,
                      const QFont& font, int wrap = 0)
{
    auto* l = new LocalizedLabel(text, parent);
    paint(l, background, foreground);
    l->setFont(font);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (wrap > 0) {
        l->setWordWrap(true);
        l->setMaximumWidth(wrap);
    }
    return l;
}

}  // namespace

// ---- Entry points -------------------------------------------------------------------

// ---- The details window ---------------------------------------------------------------

TrackDetailsWindow::TrackDetailsWindow(AppServices& services, Navigator& nav, const Track& track)
    : QWidget(nav.main_window(), Qt::Window), services_(services), nav_(nav), track_(track)
{
    setObjectName("track_details_window");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(services_.tr("Track & Album Details") + QString::fromUtf8(" · ") + shown(track_.title));
    resize(880, 740);
    setMinimumSize(650, 500);
    paint(this, services_.palette().BG, services_.palette().TEXT);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    build_header(column);
    build_status_line(column);
    build_body(column);
    build_footer(column);

    // The window's own wheel handling serves every widget inside it.
    qApp->installEventFilter(this);
    draw();
}

// The cover box, then title, artist and album, and "Find mixes…" at the right.
void TrackDetailsWindow::build_header(QVBoxLayout* column)
{
    const Palette& colours = services_.palette();
    auto* header = new QHBoxLayout();
    header->setContentsMargins(25, 22, 25, 16);
    header->setSpacing(22);
    auto* cover_box = new OutlinedFrame(this, colours.FIELD, colours.BORDER);
    cover_box->setObjectName("cover_box");
    cover_box->setFixedSize(146, 146);
    auto* cover_layout = new QVBoxLayout(cover_box);
    cover_layout->setContentsMargins(0, 0, 0, 0);
    // The label fills the box: the text centred (it wraps well inside 125 pixels), the
    // 142-pixel cover in the middle once it is there.
    auto* cover = label(cover_box, "Cover unavailable", colours.FIELD, colours.MUTED, ui_font(10));
    cover->setObjectName("cover_label");
    cover->setWordWrap(true);
    cover->setAlignment(Qt::AlignCenter);
    cover_layout->addWidget(cover);
    cover_label_ = cover;
    header->addWidget(cover_box, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout();
    titles->setContentsMargins(0, 7, 0, 0);
    titles->setSpacing(0);
    auto* title = label(this, shown(track_.title), colours.BG, colours.TEXT, ui_font(21, true), 610);
    title->setObjectName("details_title");
    titles->addWidget(title);
    titles->addSpacing(5);
    auto* artist = label(this, shown(track_.artist), colours.BG, colours.MUTED, ui_font(14));
    artist->setObjectName("details_artist");
    artist->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // a long name is cut, not widening the window
    titles->addWidget(artist);
    titles->addSpacing(6);
    auto* album = label(this, track_.album.isEmpty() ? QString::fromUtf8("—") : shown(track_.album), colours.BG,
                        colours.MUTED, ui_font(11), 600);
    album->setObjectName("details_album");
    titles->addWidget(album);
    titles->addStretch(1);
    header->addLayout(titles, 1);
    // The records that mix with this one (the footer is full in Hungarian).
    QFrame* mixes_control = nav_.action(this, "Find mixes…", [this] { nav_.show_mix_finder(track_.id); });
    mixes_control->setObjectName("details_find_mixes");
    // "Add to crate…" below it, so that the title keeps its width.
    QFrame* crate_control =
        nav_.action(this, "Add to crate…", [this] { CrateChooser::open(services_, nav_, this, {track_.id}); });
    crate_control->setObjectName("details_add_to_crate");
    auto* controls = new QVBoxLayout();
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    controls->addWidget(mixes_control, 0, Qt::AlignRight);
    controls->addWidget(crate_control, 0, Qt::AlignRight);
    controls->addStretch(1);
    header->addLayout(controls);
    column->addLayout(header);
}

// The status line: what a fetch is doing or did.
void TrackDetailsWindow::build_status_line(QVBoxLayout* column)
{
    auto* status_row = new QHBoxLayout();
    status_row->setContentsMargins(25, 0, 25, 9);
    auto* line = label(this, "", services_.palette().BG, services_.palette().MUTED, ui_font(10), 820);
    line->setObjectName("details_status");
    status_ = line;
    status_row->addWidget(line);
    column->addLayout(status_row);
}

// The scrolling body, filled by draw().
void TrackDetailsWindow::build_body(QVBoxLayout* column)
{
    const Palette& colours = services_.palette();
    auto* area = new QScrollArea(this);
    area->setObjectName("details_canvas");
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    paint_background(area, colours.BG);
    paint_background(area->viewport(), colours.BG);
    area->verticalScrollBar()->setStyleSheet(page_scrollbar_style(colours, colours.BG));
    auto* inner = new QWidget(area);
    inner->setObjectName("details_body");
    paint_background(inner, colours.BG);
    body_layout_ = new QVBoxLayout(inner);
    body_layout_->setContentsMargins(0, 0, 0, 0);
    body_layout_->setSpacing(0);
    area->setWidget(inner);
    canvas_ = area;
    body_ = inner;
    auto* area_row = new QHBoxLayout();
    area_row->setContentsMargins(25, 0, 25, 0);
    area_row->addWidget(area);
    column->addLayout(area_row, 1);
}

// The Discogs commands at the left, "Edit Track" and "Close" at the right.
void TrackDetailsWindow::build_footer(QVBoxLayout* column)
{
    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(22, 12, 22, 20);
    footer->setSpacing(8);
    const struct {
        const char* name;
        const char* text;
        std::function<void()> command;
    } left[] = {
        {"details_link", "Link Discogs Release", [this] { link(); }},
        {"details_refresh", "Refresh Discogs", [this] { fetch(std::nullopt, false); }},
        {"details_open", "Open in Discogs", [this] { open_discogs(); }},
    };
    for (const auto& b : left) {
        QFrame* control = nav_.action(this, b.text, b.command);
        control->setObjectName(b.name);
        footer->addWidget(control);
    }
    footer->addStretch(1);
    QFrame* edit_control = nav_.action(this, "Edit Track", [this] { edit(); });
    edit_control->setObjectName("details_edit");
    footer->addWidget(edit_control);
    QFrame* close_control = nav_.action(this, "Close", [this] { close(); });
    close_control->setObjectName("details_close");
    footer->addWidget(close_control);
    column->addLayout(footer);
}

// The application-wide event filter needs no removal here, as Qt drops it when the filter object
// is destroyed.
TrackDetailsWindow::~TrackDetailsWindow() = default;

std::optional<TrackDetailsWindow::Link> TrackDetailsWindow::metadata() const
{
    std::optional<ReleaseRow> row;
    try {
        row = services_.collection().tracks().release(track_.id);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!row)
        return std::nullopt;
    Link link;
    link.release_id = row->release_id;
    try {
        nlohmann::ordered_json parsed = parse_discogs_json(row->release_json);
        if (parsed.is_object())
            link.release = std::move(parsed);
    } catch (const std::exception&) {
        // Shown as not linked; a refresh still works with the stored ID.
    }
    return link;
}

QVBoxLayout* TrackDetailsWindow::section(const QString& title)
{
    const Palette& colours = services_.palette();
    auto* box = new OutlinedFrame(body_, colours.PANEL, colours.BORDER);
    box->setObjectName("details_section");
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(17, 14, 17, 15);
    layout->setSpacing(0);
    auto* heading = label(box, services_.tr(title), colours.PANEL, colours.RED, ui_font(13, true));
    heading->setObjectName("section_title");
    layout->addWidget(heading);
    layout->addSpacing(9);
    body_layout_->addWidget(box);
    body_layout_->addSpacing(12);
    return layout;
}

void TrackDetailsWindow::field(QGridLayout* grid, const QString& caption, const QString& value, int index)
{
    const Palette& colours = services_.palette();
    auto* cell = new QWidget(grid->parentWidget());
    paint_background(cell, colours.PANEL);
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 0, 13, 12);
    layout->setSpacing(3);
    // Translated first, then upper-cased.
    auto* name = label(cell, services_.tr(caption).toUpper(), colours.PANEL, colours.MUTED, ui_font(9, true));
    name->setObjectName("field_caption");
    layout->addWidget(name);
    auto* text = label(cell, value.isEmpty() ? QString::fromUtf8("—") : shown(value), colours.PANEL, colours.TEXT,
                       ui_font(11), 340);
    text->setObjectName("field_value");
    layout->addWidget(text);
    layout->addStretch(1);
    grid->addWidget(cell, index / 2, index % 2);
}

void TrackDetailsWindow::reset_cover()
{
    if (!cover_label_)
        return;
    cover_label_->setPixmap(QPixmap());
    cover_label_->setText("Cover unavailable");
}

void TrackDetailsWindow::draw()
{
    const Palette& colours = services_.palette();
    // 1. Empty the body and read the link.
    while (QLayoutItem* item = body_layout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const std::optional<Link> link = metadata();
    auto two_columns = [&colours](QVBoxLayout* layout) {
        auto* holder = new QWidget(layout->parentWidget());
        paint_background(holder, colours.PANEL);
        auto* grid = new QGridLayout(holder);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        layout->addWidget(holder);
        return grid;
    };

    // 2. The user's own data.
    {
        QGridLayout* grid = two_columns(section("Your Library"));
        const QString values[][2] = {
            {"BPM", track_.bpm ? QString::asprintf("%g", *track_.bpm) : QString()},
            {"Genre", track_.genre},
            {"Position", track_.side},
            {"RPM", track_.rpm},
            {"Album", track_.album},
            {"Artist", track_.artist},
        };
        int index = 0;
        for (const auto& [caption, value] : values)
            field(grid, caption, value, index++);
        // The musical key after them, in the notation chosen in Settings ("—" without one).
        field(grid, KEY_CAPTION, services_.key_name(track_.key), index++);
        // Where the record sits, as stored ("—" when not told).
        field(grid, LOCATION_CAPTION, track_.location, index);
    }
    // 3. The note.
    if (!track_.notes.isEmpty()) {
        QVBoxLayout* layout = section("Personal note");
        auto* note = label(layout->parentWidget(), shown(track_.notes), colours.PANEL, colours.TEXT, ui_font(11), 720);
        note->setObjectName("details_note");
        layout->addWidget(note);
    }
    // 4. The release.
    if (link && link->release && !link->release->empty()) {
        const nlohmann::ordered_json& release = *link->release;
        {
            QGridLayout* grid = two_columns(section("Discogs Release"));
            field(grid, "Release ID", QString::number(link->release_id), 0);
            int index = 1;
            for (const auto& [caption, value] : release_detail_fields(release))
                field(grid, text_of(caption), text_of(value), index++);
        }
        {
            QVBoxLayout* layout = section("Album Tracklist");
            const QString mine = track_.side.toCaseFolded();
            std::vector<TracklistView::Line> lines;
            for (const TracklistLine& entry : release_tracklist(release)) {
                const QString position = text_of(entry.position);
                const bool current = !position.isEmpty() && position.toCaseFolded() == mine;
                lines.push_back({position.isEmpty() ? QString::fromUtf8("—") : position,
                                 shown(text_of(entry.title)), text_of(entry.duration), current});
            }
            auto* tracklist = new TracklistView(layout->parentWidget());
            tracklist->setAccessibleName(services_.tr("Album Tracklist"));
            tracklist->set_lines(std::move(lines), colours);
            layout->addWidget(tracklist);
        }
        // The cover.
        reset_cover();
        const std::optional<std::string> url = release_cover_url(release);
        if (url && services_.discogs().is_image_url(*url) && services_.covers() && cover_label_) {
            QPointer<LocalizedLabel> target = cover_label_;
            services_.covers()->cover_image(link->release_id, *url, COVER_DISPLAY_SIZE, cover_label_,
                                            [target](const QImage& image) {
                                                if (!target)
                                                    return;
                                                target->setText(QString());
                                                target->setPixmap(QPixmap::fromImage(image));
                                            });
        }
    } else {
        // 5. Not linked.
        QVBoxLayout* layout = section("Discogs Release");
        auto* none = label(layout->parentWidget(), "No Discogs release is linked to this track.", colours.PANEL,
                           colours.MUTED, ui_font(11), 650);
        none->setObjectName("details_not_linked");
        layout->addWidget(none);
        reset_cover();
    }
    body_layout_->addStretch(1);
    // 6. Back to the top.
    top_ = 0;
    canvas_->verticalScrollBar()->setValue(0);
}

void TrackDetailsWindow::set_status(const QString& text, const QColor& colour)
{
    if (!status_)
        return;
    paint(status_, services_.palette().BG, colour);
    status_->setText(text);
}

void TrackDetailsWindow::fetch(std::optional<std::int64_t> release_id, bool attach)
{
    std::optional<std::int64_t> target = release_id;
    if (!target) {
        if (const std::optional<Link> link = metadata())
            target = link->release_id;
    }
    Dialogs& dialogs = services_.dialogs();
    if (!target) {
        dialogs.message(this, MessageKind::Info, services_.tr("Discogs release not linked"),
                        services_.tr("This track has no verified Discogs release. Link a specific release to view its "
                                     "metadata."));
        return;
    }
    if (services_.discogs().read_token().empty()) {
        dialogs.message(this, MessageKind::Info, services_.tr("Discogs token required"),
                        services_.tr("Please configure your Discogs API token in Add Vinyl first."));
        return;
    }
    set_status(services_.tr(QString::fromUtf8("Loading release details from Discogs…")), services_.palette().MUTED);
    const int ticket = ++request_counter_;
    DiscogsSession session = services_.discogs().session();
    const std::string id = std::to_string(*target);
    QPointer<TrackDetailsWindow> window(this);
    services_.jobs().start(this, "morvel-details", [window, session, id, ticket, attach](const JobContext& job) mutable {
        session.abort = job.stop().flag();
        std::optional<nlohmann::ordered_json> release;
        QString failure;
        try {
            nlohmann::ordered_json data = fetch_release(session, id);
            const auto found = data.is_object() ? data.find("id") : data.end();
            if (!data.is_object() || found == data.end() || !found->is_number_integer() || found->get<std::int64_t>() == 0)
                throw std::runtime_error("Invalid Discogs release response");
            release = std::move(data);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        // Runs only while this window lives.
        job.post(
            [window, release = std::move(release), failure, ticket, attach] {
                if (!window || ticket != window->request_counter_)
                    return;  // a newer fetch was started
                TrackDetailsWindow& w = *window;
                if (!release) {
                    w.set_status(w.services_.tr("Discogs API error") + ": " + w.services_.tr(failure), w.services_.palette().RED);
                    return;
                }
                const std::int64_t new_id = (*release)["id"].get<std::int64_t>();
                if (attach) {
                    const auto member = [&](const char* key) {
                        const auto it = release->find(key);
                        if (it == release->end() || it->is_null())
                            return QString::fromUtf8("—");
                        return it->is_string() ? text_of(it->get<std::string>()) : text_of(it->dump());
                    };
                    const QString question = member("title") + QString::fromUtf8(" · ") + member("year") +
                                             QString::fromUtf8(" · ID ") + QString::number(new_id) + "\n\n" +
                                             w.services_.tr(
                                                 "Link this release to the selected track? The track's artist, "
                                                 "title, album and BPM will not be changed.");
                    if (!w.services_.dialogs().ask_yes_no(&w, w.services_.tr("Confirm Discogs release"), question,
                                                          QuestionIcon::Question, DefaultAnswer::No)) {
                        if (window)
                            window->set_status(QString(), window->services_.palette().MUTED);
                        return;
                    }
                    if (!window)
                        return;
                }
                try {
                    w.services_.collection().tracks().link_release(w.track_.id,
                                                                   ReleaseLink{new_id, release_json(*release)});
                } catch (const std::exception& e) {
                    w.set_status(QString::fromUtf8(e.what()), w.services_.palette().RED);
                    return;
                }
                w.set_status(attach ? w.services_.tr("Discogs information linked to this track.")
                                    : w.services_.tr("Discogs information updated."),
                             w.services_.palette().MUTED);
                w.draw();
            });
    });
}

void TrackDetailsWindow::link()
{
    const std::optional<QString> answer = services_.dialogs().ask_text(
        this, services_.tr("Link Discogs Release"), services_.tr("Enter a Discogs release ID or release URL:"));
    if (!answer || answer->isEmpty())
        return;
    const ReleaseInput input =
        classify_release_input(answer->trimmed().toStdString(), services_.env().discogs_site_domain);
    if (input.kind != ReleaseInput::Kind::ReleaseId) {
        services_.dialogs().message(this, MessageKind::Warning, services_.tr("Link Discogs Release"),
                                    "Use a numeric Discogs release ID or /release/ URL.");
        return;
    }
    errno = 0;
    const long long id = std::strtoll(input.release_id.c_str(), nullptr, 10);
    if (errno == ERANGE || id <= 0) {
        services_.dialogs().message(this, MessageKind::Warning, services_.tr("Link Discogs Release"),
                                    "Use a numeric Discogs release ID or /release/ URL.");
        return;
    }
    fetch(id, true);
}

void TrackDetailsWindow::open_discogs()
{
    const std::optional<Link> link = metadata();
    if (!link || !services_.env().url_opener)
        return;
    services_.env().url_opener->open_url("https://" + services_.env().discogs_web_host + "/release/" +
                                         std::to_string(link->release_id));
}

void TrackDetailsWindow::edit()
{
    Navigator& nav = nav_;
    const std::int64_t id = track_.id;
    close();
    nav.edit_track(id);
}

// The filter is installed on the application and sees the events of all its widgets. Only wheel
// events for this window or a widget inside it are taken over; isAncestorOf() stops at window
// borders, so a dialog opened above it scrolls by its own rules.
bool TrackDetailsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        auto* target = qobject_cast<QWidget*>(watched);
        if (target && (target == this || isAncestorOf(target)))
            return wheel(static_cast<QWheelEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

bool TrackDetailsWindow::wheel(QWheelEvent* event)
{
    if (!canvas_ || !body_)
        return true;
    QScrollBar* bar = canvas_->verticalScrollBar();
    const int content = body_->height();
    const int view = std::max(canvas_->viewport()->height(), 1);
    if (content <= view) {
        top_ = 0;
        bar->setValue(0);
        return true;
    }
    const double delta = wheel_delta(*event, services_.env().is_macos);
    const double distance = services_.env().is_macos ? delta * -2.0 : delta / 120.0 * -48.0;
    top_ = std::clamp((bar->value() == std::lround(top_) ? top_ : bar->value()) + distance, 0.0,
                      static_cast<double>(bar->maximum()));
    bar->setValue(static_cast<int>(std::lround(top_)));
    return true;
}

// ---- The summary window ---------------------------------------------------------------

ReleaseSummaryWindow::ReleaseSummaryWindow(QWidget* parent, const Palette& colours,
                                           const nlohmann::ordered_json& release)
    : QWidget(parent, Qt::Window)
{
    setObjectName("release_summary_window");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Discogs Release Details");
    resize(740, 570);
    paint(this, colours.BG, colours.TEXT);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* text = new QPlainTextEdit(this);
    text->setObjectName("release_summary_text");
    text->setFrameShape(QFrame::NoFrame);
    paint(text, colours.FIELD, colours.TEXT);
    text->setFont(ui_font(12));
    text->document()->setDocumentMargin(16);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setPlainText(text_of(discogs_details_text(release)));
    text->setReadOnly(true);
    layout->addWidget(text);
}
