#include "app/update_controller.h"

#include "app/form_widgets.h"
#include "app/i18n/localized_label.h"
#include "app/palette.h"
#include "app/utf8_text.h"
#include "app/vinyl_app.h"
#include "platform/dialogs.h"
#include "platform/background_jobs.h"
#include "platform/url_opener.h"
#include "updates/app_updater.h"
#include "updates/update_manifest.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>
#include <QVBoxLayout>

#include <optional>

namespace {

// The panel is moved by hand, outside any layout. Its top at 55 lies 12 pixels below the window's
// 43-pixel top bar.
constexpr int TOAST_WIDTH = 334;
constexpr int TOAST_RIGHT = 18;
constexpr int TOAST_TOP = 55;

// The "×" of the notification: a press with the primary button closes the panel.
class CloseMark : public LocalizedLabel {
public:
    CloseMark(QWidget* parent, std::function<void()> command) : LocalizedLabel(parent), command_(std::move(command))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && command_) {
            auto command = command_;  // the panel, and this mark with it, goes away
            command();
            return;
        }
        LocalizedLabel::mousePressEvent(event);
    }

private:
    std::function<void()> command_;
};

// A text of the notification, `width` pixels wide. Lines break between words and,
// where one word is wider than the whole line (a long link in the release notes),
// inside it, so that every character shows; a label breaks only between words and
// cuts such a word off at its edge.
class PanelText : public LocalizedLabel {
public:
    PanelText(const QString& text, QWidget* parent, int width) : LocalizedLabel(text, parent)
    {
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setFixedWidth(width);
    }

    bool hasHeightForWidth() const override { return true; }
    // Must use the same lay_out as paintEvent, or the reserved height and the drawn lines would
    // disagree and text could be cut off.
    int heightForWidth(int width) const override
    {
        const QMargins margins = contentsMargins();
        QTextLayout layout;
        return lay_out(layout, width - margins.left() - margins.right()) + margins.top() + margins.bottom();
    }
    QSize sizeHint() const override { return QSize(width(), heightForWidth(width())); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QRect area = contentsRect();
        QTextLayout layout;
        lay_out(layout, area.width());
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        layout.draw(&painter, area.topLeft());
    }

private:
    // Lays the text out in lines of at most `width` pixels, spaced as a label spaces
    // them; returns the height they take.
    int lay_out(QTextLayout& layout, int width) const
    {
        QString shown = text();
        // A text layout treats its text as one paragraph and breaks at a line separator, not at a
        // newline character.
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        layout.setText(shown);
        layout.setFont(font());
        QTextOption option(alignment());
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        const qreal leading = QFontMetricsF(font()).leading();
        qreal height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // Leading goes between lines, not above the first, and each further line starts on a
            // whole pixel. With a line height of 12.4 and a leading of 0.5, the second line starts
            // at 13.
            if (line.lineNumber() > 0)
                height = qCeil(height + leading);
            line.setPosition(QPointF(0, height));
            height += line.ascent() + line.descent();
        }
        layout.endLayout();
        return qCeil(height);
    }
};

LocalizedLabel* toast_text(QWidget* parent, const Palette& colours, const QString& text, const QColor& colour,
                           const QFont& font, int wrap)
{
    auto* label = new PanelText(text, parent, wrap);
    paint(label, colours.PANEL, colour);
    label->setFont(font);
    return label;
}

// The first `count` code points of `text`.
QString first_characters(const QString& text, int count)
{
    // Counting code points instead of UTF-16 units keeps the cut from splitting a surrogate pair,
    // as in an emoji.
    const QList<uint> points = text.toUcs4();
    if (points.size() <= count)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), count);
}

}  // namespace

UpdateController::UpdateController(VinylApp& app) : app_(app) {}

UpdateSite UpdateController::update_site() const
{
    UpdateSite site;
    site.host = app_.services().env().update_host;
    site.app_version = APP_VERSION;
    site.transport.ca_bundle = app_.services().env().ca_bundle_path;
    site.transport.connect_to = app_.services().env().connect_to;
    return site;
}

UpdaterSettings UpdateController::updater_settings() const
{
    UpdaterSettings settings;
    settings.trusted_hosts = update_allowed_hosts(app_.services().env().update_host);
    settings.public_key_b64 = app_.services().env().public_update_key_b64;
    settings.transport.ca_bundle = app_.services().env().ca_bundle_path;
    settings.transport.connect_to = app_.services().env().connect_to;
    settings.is_macos = app_.services().env().is_macos;
    settings.is_packaged_app = app_.services().env().is_packaged_app;
    settings.executable_path = app_.services().env().executable_path;
    return settings;
}

void UpdateController::check_updates(bool manual)
{
    if (update_check_busy_)
        return;
    update_check_busy_ = true;
    UpdateSite site = update_site();
    app_.services().jobs().start(this, "morvel-update-check", [this, manual, site](const JobContext& job) mutable {
        site.transport.abort = job.stop().flag();
        std::optional<UpdateManifest> manifest;
        try {
            manifest = fetch_update_manifest(site);
        } catch (...) {
            // Every failure ends the check the same way; its text is not shown.
        }
        // Runs only while this controller lives.
        job.post([this, manual, manifest = std::move(manifest)] { finish_update_check(manual, manifest); });
    });
}

void UpdateController::finish_update_check(bool manual, const std::optional<UpdateManifest>& manifest)
{
    update_check_busy_ = false;
    if (app_.closed())
        return;
    if (!manifest) {
        if (manual)
            app_.services().dialogs().message(&app_, MessageKind::Info, app_.services().tr("Software Updates"),
                                              app_.services().tr("Could not check for updates. Try again later."));
        return;
    }
    bool newer = false;
    try {
        newer = parse_app_version(manifest->version) > parse_app_version(std::string(APP_VERSION));
    } catch (const std::exception&) {
        if (manual)
            app_.services().dialogs().message(&app_, MessageKind::Info, app_.services().tr("Software Updates"),
                                              app_.services().tr("Could not check for updates. Try again later."));
        return;
    }
    if (!newer) {
        if (manual)
            app_.services().dialogs().message(&app_, MessageKind::Info, app_.services().tr("Software Updates"),
                                              app_.services().tr("You are using the latest version."));
        return;
    }
    if (manual || !update_seen_this_session_.count(manifest->version)) {
        update_seen_this_session_.insert(manifest->version);
        show_update_offer(*manifest);
    }
}

QWidget* UpdateController::new_update_toast()
{
    const Palette& colours = app_.services().palette();
    dismiss_update_toast();
    auto* panel = new OutlinedFrame(&app_, colours.PANEL, colours.BORDER);
    panel->setObjectName("update_toast");
    panel->setFixedWidth(TOAST_WIDTH);
    update_toast_ = panel;
    return panel;
}

void UpdateController::place_update_toast()
{
    if (!update_toast_)
        return;
    // The size is settled from the finished contents before the panel is moved and shown, so it
    // appears in its place at full height. Raising it puts it above the page widgets it overlaps.
    update_toast_->adjustSize();
    keep_toast_in_corner();
    update_toast_->show();
    update_toast_->raise();
}

void UpdateController::show_update_offer(const UpdateManifest& manifest)
{
    const Palette& colours = app_.services().palette();
    QWidget* panel = new_update_toast();
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(14, 12, 14, 3);
    header->setSpacing(0);
    auto* title = new LocalizedLabel("Update available", panel);
    title->setObjectName("update_title");
    paint(title, colours.PANEL, colours.TEXT);
    title->setFont(ui_font(12, true));
    header->addWidget(title, 1);
    auto* close_mark = new CloseMark(panel, [this] { dismiss_update_toast(); });
    close_mark->setObjectName("update_close");
    close_mark->setText(QString::fromUtf8("×"));
    paint(close_mark, colours.PANEL, colours.MUTED);
    close_mark->setFont(ui_font(17));
    close_mark->set_padding(5, 0);
    header->addWidget(close_mark, 0, Qt::AlignVCenter);
    column->addLayout(header);

    const QString line = app_.services()
                             .tr("Version {version} is available. Your version: {current}.")
                             .replace(QStringLiteral("{version}"), text_of(manifest.version))
                             .replace(QStringLiteral("{current}"), QString::fromUtf8(APP_VERSION));
    column->addSpacing(2);
    auto* version = toast_text(panel, colours, line, colours.MUTED, ui_font(10), 302);
    version->setObjectName("update_version");
    column->addWidget(version, 0, Qt::AlignHCenter);
    column->addSpacing(7);
    const QString notes = text_of(manifest.release_notes);
    if (!notes.isEmpty()) {
        auto* notes_label = toast_text(panel, colours, first_characters(notes, 170), colours.MUTED, ui_font(10), 302);
        notes_label->setObjectName("update_notes");
        column->addWidget(notes_label, 0, Qt::AlignHCenter);
        column->addSpacing(8);
    }

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(12, 0, 12, 12);
    buttons->setSpacing(7);
    buttons->addStretch(1);
    QFrame* later = app_.action(panel, "Not Now", [this] { dismiss_update_toast(); });
    later->setObjectName("update_not_now");
    buttons->addWidget(later);
    QFrame* update = app_.action(panel, "Update", [this, manifest] { install_or_open_update(manifest); }, true);
    update->setObjectName("update_install");
    buttons->addWidget(update);
    column->addLayout(buttons);

    place_update_toast();
}

void UpdateController::dismiss_update_toast()
{
    // A rebuild of the interface destroys the panel without clearing the slot; the
    // guarded pointer is then already empty.
    if (update_toast_) {
        // Hidden at once but deleted later, because the call often comes from a button or the
        // close mark inside this very panel.
        update_toast_->hide();
        update_toast_->deleteLater();
    }
    // Cleared now, as the panel lives on until the event loop deletes it; a resize in between must
    // not move it.
    update_toast_ = nullptr;
}

void UpdateController::update_status_toast(const QString& message)
{
    const Palette& colours = app_.services().palette();
    QWidget* panel = new_update_toast();
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    auto* label = new LocalizedLabel(message, panel);
    label->setObjectName("update_status");
    paint(label, colours.PANEL, colours.TEXT);
    label->setFont(ui_font(11));
    label->setWordWrap(true);
    label->setFixedWidth(300 + 28);
    label->set_padding(14, 15);
    column->addWidget(label);
    place_update_toast();
}

void UpdateController::install_or_open_update(const UpdateManifest& manifest)
{
    if (install_busy_)
        return;
    const UpdaterSettings settings = updater_settings();
    try {
        verify_manifest(settings, manifest);
        current_bundle(settings);
    } catch (...) {
        // Not installable here (unsigned, not a packaged bundle, another system):
        // the download page is the way.
        app_.services().env().url_opener->open_url(manifest.download_url);
        dismiss_update_toast();
        return;
    }
    install_busy_ = true;
    dismiss_update_toast();
    update_status_toast(app_.services().tr("Downloading and verifying update…"));
    const auto prepare = [this, settings = settings, manifest](const JobContext& job) mutable {
        settings.transport.abort = job.stop().flag();
        std::optional<PreparedUpdate> prepared;
        std::string failure;
        try {
            prepared = prepare_update(settings, manifest);
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
        }
        job.post([this, manifest, prepared, failure] { finish_update_preparation(manifest, prepared, failure); });
    };
    app_.services().jobs().start(this, "morvel-update-installer", prepare);
}

void UpdateController::finish_update_preparation(const UpdateManifest& manifest,
                                                 const std::optional<PreparedUpdate>& prepared,
                                                 const std::string& failure)
{
    install_busy_ = false;
    dismiss_update_toast();
    if (app_.closed())
        return;
    if (!prepared) {
        app_.services().dialogs().message(
            &app_, MessageKind::Warning, app_.services().tr("Software Update"),
            app_.services().tr("Automatic installation is unavailable. You can download the update from the website.") +
                QStringLiteral("\n\n") + text_of(failure));
        app_.services().env().url_opener->open_url(manifest.download_url);
        return;
    }
    try {
        launch_install(*prepared);
    } catch (const std::exception& e) {
        app_.services().dialogs().message(&app_, MessageKind::Error, app_.services().tr("Software Update"),
                                          text_of(e.what()));
        return;
    }
    app_.on_close();
}

void UpdateController::remove_update_leftovers()
{
    if (install_busy_)
        return;
    try {
        ::remove_update_leftovers(current_bundle(updater_settings()).parent_path());
    } catch (const std::exception&) {
        // Not a packaged bundle: no update was ever staged beside it.
    }
}

// Place is worked out from the window's present width: at 1200 pixels the left edge is 1200 - 18 -
// 334 = 848. Without a panel there is nothing to do, so this can be called on any resize.
void UpdateController::keep_toast_in_corner()
{
    if (update_toast_)
        update_toast_->move(app_.width() - TOAST_RIGHT - TOAST_WIDTH, TOAST_TOP);
}
