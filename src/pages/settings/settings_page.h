#pragma once
// The Settings page: language and theme, each applied at once by rebuilding the
// interface and remembered in the preferences file; the notation musical keys are
// written in, applied the same way and remembered in the display file; the database
// transfer and reset controls; the application's version. It keeps no state of its own.

#include <QWidget>

#include <utility>
#include <vector>

class AppServices;
class Navigator;
class QVBoxLayout;
class UpdateController;

class SettingsPage : public QWidget {
public:
    SettingsPage(AppServices& services, Navigator& nav, UpdateController& updates, QWidget* parent);

    // Switch to a language code ("en", "hu") or theme name ("dark", "light"): nothing
    // when it is already in effect; otherwise store it, save the preferences and
    // rebuild the interface on this page.
    void change_language(const QString& language);
    void change_theme(const QString& theme);
    // Saves language and theme; a failure is shown (in English) and changes nothing else.
    void persist_settings();
    // Switch to a key notation ("classical", "open_key", "wheel"): nothing when it is
    // already in effect (or no notation of that name); otherwise store it with the
    // display choices, save them and rebuild the interface on this page.
    void change_key_notation(const QString& notation);
    // The weight of one record in kg (RECORD_WEIGHT_MIN ... RECORD_WEIGHT_MAX; anything else is
    // ignored): stored with the display choices and saved; the bag's weight line uses it.
    void change_record_weight(double kilograms);
    // Saves the display choices; a failure is shown as persist_settings shows one.
    void persist_display();

    // ---- The collection (settings_transfer.cpp)
    // A complete copy of the live database to a file of the user's choice.
    void export_database();
    // Replaces the live database by a validated copy of another file, after a backup.
    void import_database();
    // Deletes every track and release after two confirmations.
    void reset_database();

private:
    // The steps of the constructor, one section of the panel each, from the top.
    void build_choices(QWidget* panel, QVBoxLayout* layout);
    void build_transfer_section(QWidget* panel, QVBoxLayout* layout);
    void build_updates_section(QWidget* panel, QVBoxLayout* layout);
    void build_reset_section(QWidget* panel, QVBoxLayout* layout);
    void build_record_weight(QWidget* panel, QVBoxLayout* layout);

    // A row of option buttons for one choice; `current` is marked and red.
    void option_group(QVBoxLayout* layout, const char* caption, const std::vector<std::pair<const char*, QString>>& options,
                      const QString& current, void (SettingsPage::*change)(const QString&));
    AppServices& services_;
    Navigator& nav_;
    UpdateController& updates_;
};
