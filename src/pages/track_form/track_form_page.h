#pragma once
// The track form: adds one track, or edits and deletes a stored one. It owns its
// inputs; the edited track and the chosen speed are the TrackFormState the window
// hands it, so that they survive a rebuild of the interface.

#include "app/page_state.h"

#include <QPointer>
#include <QWidget>

#include <map>

class AppServices;
class LocalizedLabel;
class Navigator;
class NoteBox;
class QGridLayout;
class QLineEdit;
class QVBoxLayout;
class TapButton;
struct Track;

class TrackFormPage : public QWidget {
public:
    // `editing` adds the "Delete" button and the edit heading's page.
    TrackFormPage(AppServices& services, Navigator& nav, TrackFormState& state, bool editing, QWidget* parent);

    // Fills the inputs, the speed and the note from a stored track.
    void load_track(const Track& track);
    void save_track();
    void cancel_form();
    void delete_track();
    void update_rpm_buttons();
    // The stored track the form edits; none while adding.
    std::optional<std::int64_t> edited_id() const { return state_.edit_id; }

    // The inputs by field name (FIELDS): the window focuses Artist when it shows the
    // form, and the analyzer's track chooser fills BPM.
    std::map<QString, QLineEdit*> entries;
    // The Key field (object name "entry_key"): a stored key shows in the chosen notation,
    // a typed one is read in any; the analyzer's track chooser fills it.
    QLineEdit* key_entry() const { return key_entry_; }
    // The Location field (object name "entry_location"): where the track's record sits.
    QLineEdit* location_entry() const { return location_entry_; }

private:
    // The steps of the constructor: the scrolling panel, and in its grid the rows
    // from the top.
    void build_panel(QVBoxLayout* column, bool editing);
    void build_fields(QWidget* panel, QGridLayout* grid);
    void build_speed_row(QWidget* panel, QGridLayout* grid);
    // Beside the speed.
    void build_key_field(QWidget* panel, QGridLayout* grid);
    // Below the speed: where the record sits.
    void build_location_field(QWidget* panel, QGridLayout* grid);
    // After an edit changed the location: on the user's word, the same location for the
    // other tracks of the track's record. False when writing failed (the message shown).
    bool offer_record_location(std::int64_t track_id, const QString& location);
    void build_note(QWidget* panel, QGridLayout* grid);
    void build_buttons(QWidget* panel, QGridLayout* grid, bool editing);

    // The tap control inside the BPM field's box (object name "tap_button").
    QPointer<TapButton> tap_button_;
    std::map<QString, QPointer<LocalizedLabel>> rpm_buttons_;  // "33⅓" and "45" -> option label
    QPointer<NoteBox> track_note_;
    QPointer<QLineEdit> key_entry_;
    QPointer<QLineEdit> location_entry_;
    // The location of the track as it was opened; an edit that changes it offers the
    // change to the rest of the record.
    QString loaded_location_;
    AppServices& services_;
    Navigator& nav_;
    TrackFormState& state_;
};
