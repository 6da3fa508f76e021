#pragma once
// The BPM analyzer page: the input device row, the live level meter of every stereo
// pair, the channel, length and engine choices, the turntable's pitch setting, one
// analysis at a time on a worker thread, the tempo and key display (both at 0 % pitch,
// and as heard when the pitch was off zero) and the advisory genre check. The choices of one visit
// live here; what outlives the page (the engine choice, the running analysis, the
// last tempo, the meter thread) lives in the window's AnalyzerState.

#include "analysis/analysis_run.h"
#include "analysis/audio_input.h"
#include "analysis/audio_meter.h"
#include "analysis/bpm_genres.h"
#include "pages/analyzer/meter_canvas.h"
#include "pages/analyzer/segmented_options.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <vector>

struct AnalyzerState;
class AppServices;
class LocalizedLabel;
class Navigator;
class KeyConfidenceBar;
class QDoubleSpinBox;
class QFrame;
class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

class AnalyzerPage : public QWidget {
    Q_OBJECT
public:
    AnalyzerPage(AppServices& services, Navigator& nav, AnalyzerState& state, QWidget* parent);

    // ---- Devices and the meter
    // (Re)reads the device list, selects the "z2" device or the first, starts the meter.
    void load_audio_devices();
    // The next device, cyclically; restarts the meter. Nothing while the list is empty.
    void next_audio_device();
    // Stops the current meter and starts one on the selected device when allowed.
    void restart_audio_meter();
    // Posted by a meter thread with that meter's own stop flag; dropped once it is set.
    // A report of the meter whose stop is `meter`; dropped once that meter was stopped.
    void update_audio_meter(const std::vector<double>& levels, const StopToken& meter);
    void meter_error(const std::string& message, const StopToken& meter);

    // ---- The analysis
    void start_audio_analysis();
    // Shows the outcome of an analysis (the window decides whether it is shown).
    void show_outcome(const AnalysisOutcome& outcome);

    // ---- From the measured tempo to a track
    // Opens the chooser of a track, a reading of the tempo and the key shown on the page.
    void open_track_chooser();
    // The key of the last result at 0 % pitch (a code 0 ... 23), none without one.
    std::optional<int> key_at_zero() const;

    // ---- The genre check
    void open_genre_selector();
    void refresh_genre_status();

    // Per-visit state.
    std::vector<AudioDevice> audio_devices;
    int audio_device_idx = 0;
    QString analyzer_deck = "Auto";
    int analyzer_duration = 20;
    QString& analyzer_genre;  // the window's AnalyzerState::analyzer_genre, reset by each build
    StereoPairs current_pairs;  // the pairs of the device the meter reads

    bool is_current() const;

private:
    // ---- The regions of the page, top to bottom.
    void build_warning_banner(QVBoxLayout* column, QWidget* content);
    void build_device_row(QVBoxLayout* layout, QWidget* panel);
    // The channels, the length and the pitch setting, in one row.
    void build_channel_and_length(QVBoxLayout* layout, QWidget* panel);
    void build_pitch_field(QHBoxLayout* row, QWidget* panel);
    void build_engine_choice(QVBoxLayout* layout, QWidget* panel);
    void build_meter_panel(QVBoxLayout* layout, QWidget* panel);
    void build_status_and_start(QVBoxLayout* layout, QWidget* panel);
    void build_result_box(QVBoxLayout* layout, QWidget* panel);
    void build_genre_panel(QVBoxLayout* layout, QWidget* panel);
    // The key part of the result box for the result in AnalyzerState, and the line of the
    // values as heard at the pitch it was measured at (`heard_bpm` the tempo as heard).
    void show_key(std::optional<double> heard_bpm);
    void show_device();
    void set_status(const QString& text, const QColor& colour);
    void set_caption(const QString& text, const QColor& colour);
    // The result's caution and the genre verdict's sentence in the window's language:
    // sentences that carry a tempo are translated as whole templates, then filled.
    // The engine's caution in the page's language; a tempo it names is given at 0 %, as
    // the result is, for a recording made at `speed` (1 + pitch / 100).
    QString warning_text(const bpm_engine::TempoResult& result, double speed) const;
    QString verdict_text(const std::string& genre, double bpm, const bpm_genres::Evaluation& evaluation) const;

    AppServices& services_;
    Navigator& nav_;
    AnalyzerState& state_;

    // Widgets.
    QPointer<QLineEdit> audio_device_;
    QPointer<LocalizedLabel> meter_caption_;
    std::map<QString, std::pair<MeterCanvas*, LocalizedLabel*>> meter_bars_;
    QPointer<LocalizedLabel> analyzer_status_;
    QPointer<LocalizedLabel> engine_label_;
    QPointer<LocalizedLabel> analyzer_value_;
    QPointer<QFrame> use_button_;  // "Use for a track…", shown while the page shows a tempo
    QPointer<QFrame> mixes_button_;  // "Find mixes for this record", shown with it
    QPointer<QDoubleSpinBox> pitch_field_;
    QPointer<LocalizedLabel> key_value_;
    QPointer<QWidget> key_confidence_row_;  // the bar, the word and the runner-up
    QPointer<KeyConfidenceBar> key_bar_;
    QPointer<LocalizedLabel> key_confidence_;
    QPointer<LocalizedLabel> key_runner_up_;
    QPointer<LocalizedLabel> key_note_;    // no key, or a key at 0 % between two
    QPointer<LocalizedLabel> pitch_note_;  // the values as heard, when the pitch was off zero
    QPointer<QFrame> genre_button_;
    QPointer<LocalizedLabel> genre_range_;
    QPointer<LocalizedLabel> genre_verdict_;
    QPointer<SegmentedOptions> deck_options_;
    QPointer<SegmentedOptions> duration_options_;
    QPointer<SegmentedOptions> engine_options_;
    QPointer<QFrame> start_button_;
};
