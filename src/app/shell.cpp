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
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

}  // namespace

void VinylApp::create_shell()
{
    delete layout();
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Top bar with the DJ mode button (placed by set_active).
    topbar = new QFrame(this);
    paint_background(topbar, colors::BG);
    topbar->setFixedHeight(43);
    auto* top_layout = new QHBoxLayout(topbar);
    top_layout->setContentsMargins(0, 5, 14, 5);
    top_layout->addStretch(1);
    dj_mode_button = action(topbar, dj_mode ? "EXIT DJ MODE" : "DJ MODE  OFF", [this] { toggle_dj_mode(); });
    if (auto* label = dj_mode_button->findChild<LocalizedLabel*>()) {
        label->setFont(ui_font(10, true));
        label->set_padding(10, 6);
    }
    top_layout->addWidget(dj_mode_button);
    dj_mode_button->hide();
    root->addWidget(topbar);

    auto* body = new QWidget(this);
    auto* body_layout = new QHBoxLayout(body);
    body_layout->setContentsMargins(0, 0, 0, 0);
    body_layout->setSpacing(0);
    root->addWidget(body, 1);

    // Sidebar.
    sidebar = new QFrame(body);
    paint_background(sidebar, colors::SIDEBAR);
    sidebar->setFixedWidth(230);
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    add_shell_label(side, sidebar, "VINYL LIBRARY", colors::TEXT, colors::SIDEBAR, 19, {20, 32, 20, 0});
    add_shell_label(side, sidebar, "By Morvel", colors::RED, colors::SIDEBAR, 11, {22, 2, 22, 40});

    nav_entries.clear();
    const struct {
        const char* id;
        const char* title;
        std::function<void()> command;
    } entries_table[] = {
        {"library", "Vinyl Library", [this] { show_library(); }},
        {"add", "+ Add Track", [this] { show_add(false); }},
        {"vinyl", "+ Add Vinyl", [this] { show_add_vinyl(); }},
        {"analyzer", "BPM Analyzer", [this] { show_analyzer(); }},
        {"settings", "Settings", [this] { show_settings(); }},
    };
    for (const auto& e : entries_table) {
        NavEntry entry = nav_button(e.title, e.command);
        auto* row = new QHBoxLayout();
        row->setContentsMargins(12, 3, 12, 3);
        row->addWidget(entry.container);
        side->addLayout(row);
        nav_entries[e.id] = entry;
    }
    side->addStretch(1);
    add_shell_label(side, sidebar, "LOCAL DATABASE", colors::MUTED, colors::SIDEBAR, 9, {24, 0, 24, 24});
    body_layout->addWidget(sidebar);
    sidebar->setVisible(!dj_mode);

    // Main area.
    main = new QWidget(body);
    paint_background(main, colors::BG);
    main_layout = new QVBoxLayout(main);
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);
    body_layout->addWidget(main, 1);
}

VinylApp::NavEntry VinylApp::nav_button(const QString& title, std::function<void()> command)
{
    NavEntry entry;
    auto* container = new PressFrame(sidebar, std::move(command));
    paint_background(container, colors::SIDEBAR);
    container->setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* stripe = new QFrame(container);
    stripe->setFixedWidth(3);
    paint_background(stripe, colors::SIDEBAR);
    stripe->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(stripe);

    // "+ " stays as it is; only the rest of such a title is translated.
    QString text = title.startsWith("+ ") ? "+ " + tr(title.mid(2)) : tr(title);
    auto* label = new LocalizedLabel(text, container);
    paint(label, colors::SIDEBAR, colors::MUTED);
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

void VinylApp::clear_main_area()
{
    if (!main_layout)
        return;
    while (QLayoutItem* item = main_layout->takeAt(0))
        delete item;
    for (QWidget* child : main->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        discard(child);
}

void VinylApp::set_active(const QString& name)
{
    stop_audio_meter();
    section = name;
    page_ = nullptr;
    if (dj_mode_button)
        dj_mode_button->setVisible(name == QLatin1String("library"));
    for (auto& [id, entry] : nav_entries) {
        const bool selected = id == name;
        paint_background(entry.container, selected ? colors::HOVER : colors::SIDEBAR);
        paint_background(entry.stripe, selected ? colors::RED : colors::SIDEBAR);
        paint(entry.label, selected ? colors::HOVER : colors::SIDEBAR, selected ? colors::TEXT : colors::MUTED);
    }
    clear_main_area();
}

void VinylApp::heading(const QString& title, const QString& subtitle)
{
    auto* frame = new QFrame(main);
    paint_background(frame, colors::BG);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(32, 30, 32, 24);
    column->setSpacing(7);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    auto* title_label = new LocalizedLabel(title, frame);
    title_label->setObjectName("heading_title");
    paint(title_label, colors::BG, colors::TEXT);
    title_label->setFont(ui_font(25, true));
    title_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(title_label, 1);
    const QString page = section;
    QFrame* help = action(frame, "Help", [this, page] { show_help(page); });
    help->setObjectName("heading_help");
    row->addWidget(help, 0, Qt::AlignVCenter);
    column->addLayout(row);

    auto* subtitle_label = new LocalizedLabel(subtitle, frame);
    subtitle_label->setObjectName("heading_subtitle");
    paint(subtitle_label, colors::BG, colors::MUTED);
    subtitle_label->setFont(ui_font(12));
    subtitle_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(subtitle_label);

    main_layout->addWidget(frame);
}

QFrame* VinylApp::action(QWidget* parent, const QString& text, std::function<void()> command, bool primary)
{
    const QColor rest = primary ? colors::RED : colors::FIELD;
    const QColor hover = primary ? primary_hover_colour(theme) : colors::HOVER;
    return new ActionButton(parent, text, std::move(command), rest, hover, colors::TEXT);
}

void VinylApp::toggle_dj_mode()
{
    dj_mode = !dj_mode;
    sidebar->setVisible(!dj_mode);
    if (auto* button = dynamic_cast<ActionButton*>(dj_mode_button))
        button->label()->setText(dj_mode ? "EXIT DJ MODE" : "DJ MODE  OFF");
    show_library();
}

void VinylApp::rebuild_interface(const QString& page)
{
    stop_audio_meter();
    // Qt's own texts (the buttons and file dialogs) follow the window's language.
    dialogs().use_language(language);
    nav_entries.clear();
    main_layout = nullptr;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    apply_theme(theme);
    paint(this, colors::BG, colors::TEXT);
    section.clear();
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
    else
        show_settings();
}
