// The window's fixed frame: top bar, sidebar with the navigation, the main area;
// page switching, page headings, the shared button, DJ mode and rebuilding.

#include "app/action_button.h"
#include "app/i18n/localized_label.h"
#include "app/palette.h"
#include "app/vinyl_app.h"
#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// A sidebar caption placed with the given space around it.
void add_shell_label(QVBoxLayout* layout, QWidget* parent, const QString& text, const QColor& fg, const QColor& bg,
                     int points, const QMargins& margins)
{
    // The text is handed to the label as it stands, with no tr() call here, unlike the navigation
    // titles.
    auto* label = new LocalizedLabel(text, parent);
    paint(label, bg, fg);
    label->setFont(ui_font(points, true));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(margins);
    row->addWidget(label);
    layout->addLayout(row);
}

// Takes a widget out of view now and deletes it once the event loop is back, so
// that a button may switch the page from inside its own press handler.
void discard(QWidget* widget)
{
    // Detaching at once matters as much as the late deletion: the widget stops being a child of
    // the main area, so a second clearing before the event loop returns does not find it again.
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

}  // namespace

void VinylApp::create_shell()
{
    const Palette& colours = services_->palette();
    delete layout();
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Top bar with the DJ mode button (placed by set_active).
    shell_.topbar = new QFrame(this);
    paint_background(shell_.topbar, colours.BG);
    shell_.topbar->setFixedHeight(43);
    auto* top_layout = new QHBoxLayout(shell_.topbar);
    top_layout->setContentsMargins(0, 5, 14, 5);
    top_layout->addStretch(1);
    shell_.dj_mode_button =
        action(shell_.topbar, dj_mode_ ? "EXIT DJ MODE" : "DJ MODE  OFF", [this] { toggle_dj_mode(); });
    if (auto* label = shell_.dj_mode_button->findChild<LocalizedLabel*>()) {
        label->setFont(ui_font(10, true));
        label->set_padding(10, 6);
    }
    top_layout->addWidget(shell_.dj_mode_button);
    shell_.dj_mode_button->hide();
    root->addWidget(shell_.topbar);

    auto* body = new QWidget(this);
    auto* body_layout = new QHBoxLayout(body);
    body_layout->setContentsMargins(0, 0, 0, 0);
    body_layout->setSpacing(0);
    root->addWidget(body, 1);

    // Sidebar.
    shell_.sidebar = new QFrame(body);
    paint_background(shell_.sidebar, colours.SIDEBAR);
    shell_.sidebar->setFixedWidth(230);
    auto* side = new QVBoxLayout(shell_.sidebar);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    add_shell_label(side, shell_.sidebar, "VINYL LIBRARY", colours.TEXT, colours.SIDEBAR, 19, {20, 32, 20, 0});
    add_shell_label(side, shell_.sidebar, "By Morvel", colours.RED, colours.SIDEBAR, 11, {22, 2, 22, 40});

    shell_.nav_entries.clear();
    const struct {
        const char* id;
        const char* title;
        std::function<void()> command;
    } entries_table[] = {
        {"library", "Vinyl Library", [this] { show_library(); }},
        {"add", "+ Add Track", [this] { show_add(false); }},
        {"vinyl", "+ Add Vinyl", [this] { show_add_vinyl(); }},
        {"analyzer", "BPM Analyzer", [this] { show_analyzer(); }},
        {"crates", "Crates", [this] { show_crates(); }},
        {"settings", "Settings", [this] { show_settings(); }},
    };
    for (const auto& e : entries_table) {
        ShellWidgets::NavEntry entry = nav_button(e.title, e.command);
        auto* row = new QHBoxLayout();
        row->setContentsMargins(12, 3, 12, 3);
        row->addWidget(entry.container);
        side->addLayout(row);
        shell_.nav_entries[e.id] = entry;
    }
    side->addStretch(1);
    add_shell_label(side, shell_.sidebar, "LOCAL DATABASE", colours.MUTED, colours.SIDEBAR, 9, {24, 0, 24, 24});
    body_layout->addWidget(shell_.sidebar);
    shell_.sidebar->setVisible(!dj_mode_);

    // Main area.
    shell_.main = new QWidget(body);
    paint_background(shell_.main, colours.BG);
    shell_.main_layout = new QVBoxLayout(shell_.main);
    shell_.main_layout->setContentsMargins(0, 0, 0, 0);
    shell_.main_layout->setSpacing(0);
    body_layout->addWidget(shell_.main, 1);
}

ShellWidgets::NavEntry VinylApp::nav_button(const QString& title, std::function<void()> command)
{
    const Palette& colours = services_->palette();
    ShellWidgets::NavEntry entry;
    auto* container = new PressFrame(shell_.sidebar, std::move(command));
    paint_background(container, colours.SIDEBAR);
    container->setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* stripe = new QFrame(container);
    stripe->setFixedWidth(3);
    paint_background(stripe, colours.SIDEBAR);
    stripe->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(stripe);

    // "+ " stays as it is; only the rest of such a title is translated.
    QString text = title.startsWith("+ ") ? "+ " + services_->tr(title.mid(2)) : services_->tr(title);
    auto* label = new LocalizedLabel(text, container);
    paint(label, colours.SIDEBAR, colours.MUTED);
    label->setFont(ui_font(12, true));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->set_padding(17, 14);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(label, 1);

    entry.container = container;
    entry.stripe = stripe;
    entry.label = label;
    return entry;
}

void VinylApp::clear_main_area(QWidget* keep)
{
    if (!shell_.main_layout)
        return;
    while (QLayoutItem* item = shell_.main_layout->takeAt(0))
        delete item;
    for (QWidget* child : shell_.main->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == keep)
            child->hide();
        else
            discard(child);
    }
}

void VinylApp::set_active(const QString& name)
{
    services_->stop_audio_meter();
    // The library page is kept, out of sight, while the track form is shown, and shown
    // again when the form leads back to it: the way back lists the tracks into it
    // rather than building it anew. Any other page lets it go.
    keep_library_for(name);
    section_ = name;
    page_ = nullptr;
    if (shell_.dj_mode_button)
        shell_.dj_mode_button->setVisible(name == QLatin1String("library"));
    const Palette& colours = services_->palette();
    for (auto& [id, entry] : shell_.nav_entries) {
        const bool selected = id == name;
        paint_background(entry.container, selected ? colours.HOVER : colours.SIDEBAR);
        paint_background(entry.stripe, selected ? colours.RED : colours.SIDEBAR);
        paint(entry.label, selected ? colours.HOVER : colours.SIDEBAR, selected ? colours.TEXT : colours.MUTED);
    }
    clear_main_area(kept_library_);
}

void VinylApp::heading(const QString& title, const QString& subtitle)
{
    const Palette& colours = services_->palette();
    auto* frame = new QFrame(shell_.main);
    paint_background(frame, colours.BG);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(32, 30, 32, 24);
    column->setSpacing(7);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    auto* title_label = new LocalizedLabel(title, frame);
    title_label->setObjectName("heading_title");
    paint(title_label, colours.BG, colours.TEXT);
    title_label->setFont(ui_font(25, true));
    title_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(title_label, 1);
    const QString page = section_;
    QFrame* help = action(frame, "Help", [this, page] { show_help(page); });
    help->setObjectName("heading_help");
    row->addWidget(help, 0, Qt::AlignVCenter);
    column->addLayout(row);

    auto* subtitle_label = new LocalizedLabel(subtitle, frame);
    subtitle_label->setObjectName("heading_subtitle");
    paint(subtitle_label, colours.BG, colours.MUTED);
    subtitle_label->setFont(ui_font(12));
    subtitle_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(subtitle_label);

    shell_.main_layout->addWidget(frame);
}

QFrame* VinylApp::action(QWidget* parent, const QString& text, std::function<void()> command, bool primary)
{
    const Palette& colours = services_->palette();
    const QColor rest = primary ? colours.RED : colours.FIELD;
    const QColor hover = primary ? primary_hover_colour(services_->theme()) : colours.HOVER;
    return new ActionButton(parent, text, std::move(command), rest, hover, colours.TEXT, colours);
}

void VinylApp::toggle_dj_mode()
{
    dj_mode_ = !dj_mode_;
    shell_.sidebar->setVisible(!dj_mode_);
    if (auto* button = dynamic_cast<ActionButton*>(shell_.dj_mode_button))
        button->label()->setText(dj_mode_ ? "EXIT DJ MODE" : "DJ MODE  OFF");
    show_library();
}

void VinylApp::rebuild_interface(const QString& page)
{
    services_->stop_audio_meter();
    // Qt's own texts (the buttons and file dialogs) follow the window's language.
    services_->dialogs().use_language(services_->language());
    shell_.nav_entries.clear();
    shell_.main_layout = nullptr;
    kept_library_.clear();  // built anew in the new language or theme
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    const Palette& colours = services_->palette();
    paint(this, colours.BG, colours.TEXT);
    section_.clear();
    page_ = nullptr;
    create_shell();
    if (page == QLatin1String("library"))
        show_library();
    else if (page == QLatin1String("add"))
        show_add(false);
    else if (page == QLatin1String("vinyl"))
        show_add_vinyl();
    else if (page == QLatin1String("analyzer"))
        show_analyzer();
    else if (page == QLatin1String("crates"))
        show_crates();
    else
        show_settings();
}
