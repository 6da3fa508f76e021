#include "pages/settings/settings_page.h"

#include "app/action_button.h"
#include "app/app_services.h"
#include "app/form_widgets.h"
#include "app/i18n/localized_label.h"
#include "app/navigator.h"
#include "app/palette.h"
#include "app/update_controller.h"
#include "platform/dialogs.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// A label on the panel (PANEL of `palette`) in `foreground`.
LocalizedLabel* text_label(QWidget* parent, const Palette& palette, const QString& text, const QColor& foreground,
                           const QFont& font, int wrap = 0)
{
    auto* label = new LocalizedLabel(text, parent);
    paint(label, palette.PANEL, foreground);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (wrap) {
        label->setWordWrap(true);
        label->setMaximumWidth(wrap);
    }
    return label;
}

void divider(QVBoxLayout* layout, QWidget* parent, const Palette& palette, int above, int below)
{
    layout->addSpacing(above);
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    paint_background(line, palette.BORDER);
    layout->addWidget(line);
    layout->addSpacing(below);
}

}  // namespace

SettingsPage::SettingsPage(AppServices& services, Navigator& nav, UpdateController& updates, QWidget* parent)
    : QWidget(parent), services_(services), nav_(nav), updates_(updates)
{
    // The panel scrolls when the window is too low for all of it, rather than having
    // its buttons squeezed.
    QWidget* content = scrolled_page_content(this, services_.palette(), "settings_scroller");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 0, 32, 20);
    column->setSpacing(0);
    auto* panel = new OutlinedFrame(content, services_.palette().PANEL, services_.palette().BORDER);
    panel->setObjectName("settings_panel");
    panel->set_padding(23, 23);  // 24 pixels in from the panel's edge, its outline included
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    build_choices(panel, layout);
    build_transfer_section(panel, layout);
    build_updates_section(panel, layout);
    build_reset_section(panel, layout);

    column->addWidget(panel);
    column->addStretch(1);
}

// Language and appearance.
void SettingsPage::build_choices(QWidget* panel, QVBoxLayout* layout)
{
    option_group(layout, "Language", {{"English", "en"}, {"Hungarian", "hu"}}, services_.language(),
                 &SettingsPage::change_language);
    option_group(layout, "Appearance", {{"Dark mode", "dark"}, {"Light mode", "light"}}, services_.theme(),
                 &SettingsPage::change_theme);
    // How every musical key of the interface is written.
    option_group(layout, "Key notation",
                 {{"Classical (A minor, C major)", notation_id(musical_key::Notation::Classical)},
                  {"Open Key (1m, 1d)", notation_id(musical_key::Notation::OpenKey)},
                  {"Key wheel (1A–12B)", notation_id(musical_key::Notation::Wheel)}},
                 notation_id(services_.translator().key_notation()), &SettingsPage::change_key_notation);
    build_record_weight(panel, layout);
    const Palette& colours = services_.palette();
    layout->addWidget(text_label(panel, colours, "Changes are saved automatically and can be switched at any time.",
                                 colours.MUTED, ui_font(10)));
}

// The weight of one record, for a gig bag's estimated weight: a small number field in kg.
void SettingsPage::build_record_weight(QWidget* panel, QVBoxLayout* layout)
{
    const Palette& colours = services_.palette();
    layout->addWidget(
        text_label(panel, colours, services_.tr("Weight of one record").toUpper(), colours.MUTED, ui_font(11, true)));
    layout->addSpacing(10);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* field = new QDoubleSpinBox(panel);
    field->setObjectName("settings_record_weight");
    // The decimal comma in Hungarian, as the bag's weight line writes it.
    field->setLocale(services_.language() == QLatin1String("hu") ? QLocale(QLocale::Hungarian, QLocale::Hungary)
                                                                 : QLocale::c());
    field->setRange(RECORD_WEIGHT_MIN, RECORD_WEIGHT_MAX);
    field->setDecimals(2);
    field->setSingleStep(0.01);
    field->setSuffix(QStringLiteral(" kg"));
    field->setKeyboardTracking(false);  // saved when typing ends, not at every keystroke
    field->setButtonSymbols(QAbstractSpinBox::NoButtons);  // the arrow keys and the wheel step it
    field->setAlignment(Qt::AlignCenter);
    field->setFont(ui_font(11));
    field->setFixedWidth(104);
    field->setStyleSheet(
        QStringLiteral("QDoubleSpinBox { background: %1; color: %2; border: 1px solid %3; padding: 8px 4px; "
                       "selection-background-color: %4; selection-color: %2; }")
            .arg(colours.FIELD.name(), colours.TEXT.name(), colours.BORDER.name(), colours.HOVER.name()));
    field->setValue(services_.translator().display().record_weight_kg);
    connect(field, &QDoubleSpinBox::valueChanged, this, [this](double kg) { change_record_weight(kg); });
    row->addWidget(field, 0, Qt::AlignVCenter);
    row->addWidget(text_label(panel, colours, "Used for the estimated weight of a gig bag.",
                              colours.MUTED, ui_font(10), 440),
                   1);
    row->addStretch(0);
    layout->addLayout(row);
    layout->addSpacing(26);
}

// "Copy database" and "Import database", each with its description.
void SettingsPage::build_transfer_section(QWidget* panel, QVBoxLayout* layout)
{
    const Palette& colours = services_.palette();
    divider(layout, panel, colours, 25, 22);
    layout->addWidget(text_label(panel, colours, "DATABASE TRANSFER", colours.MUTED, ui_font(11, true)));
    layout->addSpacing(8);
    layout->addWidget(text_label(panel, colours, "Transfer your vinyl collection between computers using a .db file.",
                                 colours.TEXT, ui_font(11)));
    layout->addSpacing(18);
    const struct {
        const char* name;
        const char* text;
        const char* description;
        std::function<void()> command;
    } transfers[] = {
        {"settings_export", "Copy database", "Save a complete copy of your tracks and saved Discogs metadata.",
         [this] { export_database(); }},
        {"settings_import", "Import database",
         "Replace this computer's collection with a database from another computer.", [this] { import_database(); }},
    };
    for (const auto& t : transfers) {
        auto* row = new QHBoxLayout();
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        QFrame* button = nav_.action(panel, t.text, t.command);
        button->setObjectName(t.name);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(button, 0, Qt::AlignVCenter);
        row->addWidget(text_label(panel, colours, t.description, colours.MUTED, ui_font(10), 440), 1);
        row->addStretch(0);
        layout->addLayout(row);
        layout->addSpacing(14);
    }
}

// "Check for Updates" and the version.
void SettingsPage::build_updates_section(QWidget* panel, QVBoxLayout* layout)
{
    const Palette& colours = services_.palette();
    divider(layout, panel, colours, 15, 18);
    layout->addWidget(text_label(panel, colours, "SOFTWARE UPDATES", colours.MUTED, ui_font(11, true)));
    layout->addSpacing(8);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    QFrame* button = nav_.action(panel, "Check for Updates", [this] { updates_.check_updates(true); });
    button->setObjectName("settings_check_updates");
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(button, 0, Qt::AlignVCenter);
    // The version is appended after the caption is translated.
    auto* version = text_label(panel, colours, services_.tr("Current version: ") + QString::fromUtf8(APP_VERSION),
                               colours.MUTED, ui_font(10));
    version->setObjectName("settings_version");
    row->addWidget(version, 0, Qt::AlignVCenter);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addSpacing(14);
}

// "Reset database" and its warning, in red.
void SettingsPage::build_reset_section(QWidget* panel, QVBoxLayout* layout)
{
    const Palette& colours = services_.palette();
    divider(layout, panel, colours, 13, 20);
    layout->addWidget(text_label(panel, colours, "DATABASE RESET", colours.RED, ui_font(11, true)));
    layout->addSpacing(10);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    QFrame* button = nav_.action(panel, "Reset database", [this] { reset_database(); });
    button->setObjectName("settings_reset");
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(button, 0, Qt::AlignVCenter);
    row->addWidget(text_label(panel, colours,
                              "Permanently delete all tracks and stored Discogs metadata. No automatic backup is "
                              "made.",
                              colours.RED, ui_font(10), 440),
                   1);
    row->addStretch(0);
    layout->addLayout(row);
    layout->addSpacing(12);
}

void SettingsPage::option_group(QVBoxLayout* layout, const char* caption,
                                const std::vector<std::pair<const char*, QString>>& options, const QString& current,
                                void (SettingsPage::*change)(const QString&))
{
    const Palette& colours = services_.palette();
    QWidget* panel = layout->parentWidget();
    // Translated first, then upper-cased.
    auto* title = text_label(panel, colours, services_.tr(caption).toUpper(), colours.MUTED, ui_font(11, true));
    layout->addWidget(title);
    layout->addSpacing(10);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (const auto& [name, value] : options) {
        const bool selected = value == current;
        const QString text = services_.tr(name) + (selected ? QString::fromUtf8("  ✓") : QString());
        const QString chosen = value;
        auto* button = new ActionButton(panel, text, [this, change, chosen] { (this->*change)(chosen); },
                                        selected ? colours.RED : colours.FIELD,
                                        selected ? QColor("#b51d30") : colours.HOVER,
                                        selected ? QColor("#ffffff") : colours.TEXT, colours);
        button->setObjectName(QStringLiteral("option_") + value);
        button->label()->set_padding(20, 13);
        row->addWidget(button);
    }
    row->addStretch(1);
    layout->addLayout(row);
    layout->addSpacing(26);
}

void SettingsPage::change_language(const QString& language)
{
    if (language == services_.language())
        return;
    AppServices& services = services_;
    Navigator& nav = nav_;
    services.translator().set_language(language);
    persist_settings();
    nav.rebuild_interface("settings");  // this page goes with it
}

void SettingsPage::change_theme(const QString& theme)
{
    if (theme == services_.theme())
        return;
    AppServices& services = services_;
    Navigator& nav = nav_;
    services.translator().set_theme(theme);
    persist_settings();
    nav.rebuild_interface("settings");
}

void SettingsPage::change_key_notation(const QString& notation)
{
    const std::optional<musical_key::Notation> chosen = notation_from_id(notation.toStdString());
    if (!chosen || *chosen == services_.translator().key_notation())
        return;
    AppServices& services = services_;
    Navigator& nav = nav_;
    DisplayPreferences display = services.translator().display();
    display.key_notation = *chosen;
    services.translator().set_display(display);
    persist_display();
    nav.rebuild_interface("settings");  // every key shown is written anew
}

void SettingsPage::change_record_weight(double kilograms)
{
    if (!(kilograms >= RECORD_WEIGHT_MIN && kilograms <= RECORD_WEIGHT_MAX))
        return;
    DisplayPreferences display = services_.translator().display();
    if (display.record_weight_kg == kilograms)
        return;
    display.record_weight_kg = kilograms;
    services_.translator().set_display(display);
    persist_display();
}

void SettingsPage::persist_display()
{
    try {
        services_.save_display_preferences();
    } catch (const std::exception& e) {
        // Worded as the library's head menu words the same failure; the choice still applies.
        services_.dialogs().message(nullptr, MessageKind::Error, "Settings",
                                    services_.tr("Could not save the display choices: {reason}")
                                        .replace(QLatin1String("{reason}"), QString::fromUtf8(e.what())));
    }
}

void SettingsPage::persist_settings()
{
    try {
        services_.save_preferences();
    } catch (const std::exception& e) {
        // Not attached to the window, and in English in every language.
        services_.dialogs().message(nullptr, MessageKind::Error, "Settings",
                                    "Could not save preferences: " + QString::fromUtf8(e.what()));
    }
}
