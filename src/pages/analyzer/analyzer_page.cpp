#include "pages/analyzer/analyzer_page.h"

#include "analysis/bpm_engine.h"
#include "analysis/bpm_genres.h"
#include "analysis/pcm.h"
#include "app/action_button.h"
#include "app/app_services.h"
#include "app/form_widgets.h"
#include "app/i18n/localized_label.h"
#include "app/navigator.h"
#include "app/palette.h"
#include "app/utf8_text.h"
#include "analysis/musical_key.h"
#include "pages/analyzer/genre_selector_dialog.h"
#include "pages/analyzer/key_confidence_bar.h"
#include "pages/analyzer/track_chooser_dialog.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// These strings are keys as well as captions: they index meter_bars and are compared with the pair
// names in current_pairs. The channel choices in the constructor repeat the same spellings, so a
// change here has to be made there too.
const char* const PAIR_ROWS[] = {"1-2", "3-4", "5-6", "7-8"};

// Shown in the device field when the audio layer cannot be used at all.
const char* const AUDIO_INSTALL_HINT =
    "Audio input unavailable: this build needs PortAudio (libportaudio2) with ALSA, and libsoxr";

const char* const DEMO_WARNING =
    "WARNING: DEMO VERSION — BPM audio analysis is under development. Results may be wrong. Always verify BPM "
    "independently!";

// A pitch setting as the page shows it: one decimal, with its sign ("+6.0", "-3.5", "0.0").
QString pitch_text(double percent)
{
    const QString tenth = text_of(format_tenth(percent));
    return percent > 0.0 ? QStringLiteral("+") + tenth : tenth;
}

// The pitch field: one decimal with its sign, a decimal comma read as a point.
class PitchField : public QDoubleSpinBox {
public:
    explicit PitchField(QWidget* parent) : QDoubleSpinBox(parent) {}

    QString textFromValue(double value) const override { return pitch_text(value); }
    double valueFromText(const QString& text) const override
    {
        return QDoubleSpinBox::valueFromText(normalised(text));
    }
    QValidator::State validate(QString& text, int& pos) const override
    {
        QString plain = normalised(text);
        return QDoubleSpinBox::validate(plain, pos);
    }

private:
    static QString normalised(QString text) { return text.replace(QLatin1Char(','), QLatin1Char('.')); }
};

}  // namespace

// ---- The page ---------------------------------------------------------------------

AnalyzerPage::AnalyzerPage(AppServices& services, Navigator& nav, AnalyzerState& state, QWidget* parent)
    : QWidget(parent), analyzer_genre(state.analyzer_genre), services_(services), nav_(nav), state_(state)
{
    const Palette& p = services_.palette();
    QWidget* content = scrolled_page_content(this, services_.palette(), "analyzer_scroller");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 0, 32, 24);
    column->setSpacing(0);

    build_warning_banner(column, content);
    column->addSpacing(12);

    // Base panel.
    auto* panel = new OutlinedFrame(content, p.PANEL, p.BORDER);
    panel->setObjectName("analyzer_panel");
    panel->set_padding(21, 0);  // 22 from the outline's outer edge
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addSpacing(20);
    build_device_row(layout, panel);
    layout->addSpacing(12);
    build_channel_and_length(layout, panel);
    layout->addSpacing(12);
    build_engine_choice(layout, panel);
    layout->addSpacing(19);
    build_meter_panel(layout, panel);
    layout->addSpacing(22);
    build_status_and_start(layout, panel);
    layout->addSpacing(15);
    build_result_box(layout, panel);
    layout->addSpacing(8);

    layout->addSpacing(3);
    build_genre_panel(layout, panel);
    layout->addSpacing(12);
    layout->addStretch(1);

    column->addWidget(panel, 1);
}

void AnalyzerPage::build_warning_banner(QVBoxLayout* column, QWidget* content)
{
    const Palette& p = services_.palette();
    auto* banner = new OutlinedFrame(content, p.PANEL, p.RED);
    banner->setObjectName("analyzer_banner");
    auto* banner_layout = new QVBoxLayout(banner);
    banner_layout->setContentsMargins(1, 1, 1, 1);
    auto* warning = colored_label(banner,
                                  services_.language() == QLatin1String("hu") ? services_.tr("BPM_DEMO_WARNING")
                                                                              : QString::fromUtf8(DEMO_WARNING),
                                  p.PANEL, p.RED, ui_font(10, true));
    warning->setObjectName("analyzer_warning");
    warning->setWordWrap(true);
    warning->setMaximumWidth(760 + 30);
    warning->set_padding(15, 9);
    banner_layout->addWidget(warning);
    column->addWidget(banner);
}

void AnalyzerPage::build_channel_and_length(QVBoxLayout* layout, QWidget* panel)
{
    const Palette& p = services_.palette();
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(28);
    deck_options_ = new SegmentedOptions(panel, p, "Input channels", {"Auto", "1-2", "3-4", "5-6", "7-8"},
                                         analyzer_deck, [this](const QString& v) { analyzer_deck = v; });
    deck_options_->setObjectName("analyzer_deck");
    duration_options_ = new SegmentedOptions(panel, p, "Duration (seconds)", {"20", "30", "60"},
                                             QString::number(analyzer_duration),
                                             [this](const QString& v) { analyzer_duration = v.toInt(); });
    duration_options_->setObjectName("analyzer_duration");
    row->addWidget(deck_options_, 0, Qt::AlignTop);
    row->addWidget(duration_options_, 0, Qt::AlignTop);
    build_pitch_field(row, panel);
    layout->addLayout(row);
}

void AnalyzerPage::build_engine_choice(QVBoxLayout* layout, QWidget* panel)
{
    const Palette& p = services_.palette();
    layout->addWidget(colored_label(panel, "Analysis method", p.PANEL, p.MUTED, ui_font(11, true)));
    layout->addSpacing(5);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QStringList engines;
    for (const std::string& name : bpm_engine::engine_names())
        engines << text_of(name);
    engine_options_ = new SegmentedOptions(panel, p, QString(), engines, state_.bpm_engine_choice,
                                           [this](const QString& v) { state_.bpm_engine_choice = v; });
    engine_options_->setObjectName("analyzer_engine");
    row->addWidget(engine_options_, 0, Qt::AlignTop);
    if (!bpm_engine::advanced_engine_available()) {
        auto* note = colored_label(panel,
                                   "Essentia is available only when included with this app. Original and Enhanced "
                                   "always work.",
                                   p.PANEL, p.RED, ui_font(10));
        note->setObjectName("analyzer_essentia_note");
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row->addWidget(note, 1, Qt::AlignTop);
    } else {
        row->addStretch(1);
    }
    layout->addLayout(row);
}

void AnalyzerPage::build_pitch_field(QHBoxLayout* row, QWidget* panel)
{
    // Beside the channels and the length, like them: a caption above, then the value
    // between a step down and a step up, all in the segments' colours, and a hint.
    const Palette& p = services_.palette();
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(colored_label(panel, "Pitch", p.PANEL, p.MUTED, ui_font(10)));
    column->addSpacing(5);
    auto* strip = new QHBoxLayout();
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    pitch_field_ = new PitchField(panel);
    auto step = [this, panel, &p](const char* name, const QString& sign, int steps) {
        auto* button = new PressFrame(panel, [this, steps] {
            if (pitch_field_)
                pitch_field_->stepBy(steps);
        });
        button->setObjectName(name);
        button->setCursor(Qt::PointingHandCursor);
        paint_background(button, p.FIELD);
        auto* inner = new QVBoxLayout(button);
        inner->setContentsMargins(0, 0, 0, 0);
        auto* text = colored_label(button, sign, p.FIELD, p.TEXT, ui_font(11, true));
        text->set_padding(12, 9);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(text);
        return button;
    };
    QFrame* down = step("analyzer_pitch_down", QString::fromUtf8("−"), -1);
    QFrame* up = step("analyzer_pitch_up", QStringLiteral("+"), 1);
    pitch_field_->setObjectName("analyzer_pitch");
    pitch_field_->setLocale(QLocale::c());
    pitch_field_->setRange(musical_key::MIN_PITCH, musical_key::MAX_PITCH);
    pitch_field_->setDecimals(1);
    pitch_field_->setSingleStep(0.1);
    pitch_field_->setSuffix(QStringLiteral(" %"));
    pitch_field_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    pitch_field_->setAlignment(Qt::AlignCenter);
    pitch_field_->setFont(ui_font(11, true));
    // The value as tall as the steps beside it, and they as tall as a segment.
    const int height = down->findChild<QLabel*>()->sizeHint().height();
    down->setFixedHeight(height);
    up->setFixedHeight(height);
    pitch_field_->setFixedSize(76, height);
    pitch_field_->setStyleSheet(
        QStringLiteral("QDoubleSpinBox { background: %1; color: %2; border: none; padding: 0px 4px; "
                       "selection-background-color: %3; selection-color: %2; }")
            .arg(p.FIELD.name(), p.TEXT.name(), p.HOVER.name()));
    pitch_field_->setValue(state_.analyzer_pitch);
    connect(pitch_field_, &QDoubleSpinBox::valueChanged, this, [this](double value) { state_.analyzer_pitch = value; });
    strip->addWidget(down);
    strip->addSpacing(1);
    strip->addWidget(pitch_field_);
    strip->addSpacing(1);
    strip->addWidget(up);
    strip->addSpacing(14);
    auto* hint = colored_label(panel,
                               "The turntable's pitch fader setting while recording. Tempo and key are given at "
                               "0 %.",
                               p.PANEL, p.MUTED, ui_font(10));
    hint->setObjectName("analyzer_pitch_hint");
    hint->setWordWrap(true);
    hint->setMinimumWidth(120);
    hint->setMaximumWidth(330);
    strip->addWidget(hint, 1, Qt::AlignVCenter);
    column->addLayout(strip);
    row->addLayout(column, 1);
}

void AnalyzerPage::build_status_and_start(QVBoxLayout* layout, QWidget* panel)
{
    const Palette& p = services_.palette();
    analyzer_status_ = colored_label(panel, "Ready · Connect your mixer or audio interface and select its input device.",
                                     p.PANEL, p.MUTED, ui_font(11));
    analyzer_status_->setObjectName("analyzer_status");
    analyzer_status_->setWordWrap(true);
    layout->addWidget(analyzer_status_);
    layout->addSpacing(8);

    start_button_ = nav_.action(panel, "Start Analysis", [this] { start_audio_analysis(); }, true);
    start_button_->setObjectName("analyzer_start");
    layout->addWidget(start_button_, 0, Qt::AlignLeft);

    layout->addSpacing(7);
    engine_label_ = colored_label(panel, "Select Original, Enhanced or Essentia above. Results are estimates.",
                                  p.PANEL, p.MUTED, ui_font(10));
    engine_label_->setObjectName("engine_label");
    layout->addWidget(engine_label_);
}

void AnalyzerPage::build_result_box(QVBoxLayout* layout, QWidget* panel)
{
    const Palette& p = services_.palette();
    auto* box = new QFrame(panel);
    box->setObjectName("analyzer_result");
    paint_background(box, p.FIELD);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(15, 13, 15, 14);
    rows->setSpacing(0);
    // The tempo's caption and value, the key's beside them, and then the way to a track
    // once there is a tempo to use. The button is lower than the two together, so the box
    // keeps its height either way.
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* inner = new QVBoxLayout();
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(colored_label(box, "ANALYZED BPM", p.FIELD, p.MUTED, ui_font(10, true)));
    inner->addSpacing(3);
    analyzer_value_ = colored_label(box, QString::fromUtf8("—"), p.FIELD, p.RED, ui_font(27, true));
    analyzer_value_->setObjectName("analyzer_value");
    inner->addWidget(analyzer_value_);
    inner->addStretch(1);
    row->addLayout(inner);
    row->addSpacing(36);

    auto* key = new QVBoxLayout();
    key->setContentsMargins(0, 0, 0, 0);
    key->setSpacing(0);
    key->addWidget(colored_label(box, "KEY", p.FIELD, p.MUTED, ui_font(10, true)));
    key->addSpacing(3);
    key_value_ = colored_label(box, QString::fromUtf8("—"), p.FIELD, p.TEXT, ui_font(27, true));
    key_value_->setObjectName("analyzer_key");
    key->addWidget(key_value_);
    key_confidence_row_ = new QWidget(box);
    key_confidence_row_->setObjectName("analyzer_key_confidence_row");
    paint_background(key_confidence_row_, p.FIELD);
    auto* confidence = new QHBoxLayout(key_confidence_row_);
    confidence->setContentsMargins(0, 4, 0, 0);
    confidence->setSpacing(0);
    key_bar_ = new KeyConfidenceBar(key_confidence_row_, p.BORDER);
    key_bar_->setObjectName("analyzer_key_bar");
    confidence->addWidget(key_bar_, 0, Qt::AlignVCenter);
    confidence->addSpacing(8);
    key_confidence_ = colored_label(key_confidence_row_, QString(), p.FIELD, p.TEXT, ui_font(10, true));
    key_confidence_->setObjectName("analyzer_key_confidence");
    confidence->addWidget(key_confidence_);
    confidence->addSpacing(10);
    key_runner_up_ = colored_label(key_confidence_row_, QString(), p.FIELD, p.MUTED, ui_font(10));
    key_runner_up_->setObjectName("analyzer_key_runner_up");
    confidence->addWidget(key_runner_up_);
    confidence->addStretch(1);
    key_confidence_row_->hide();
    key->addWidget(key_confidence_row_);
    key->addStretch(1);
    row->addLayout(key);
    row->addSpacing(28);
    // A secondary button in the PANEL colour: the FIELD of an ordinary one would not
    // stand out from the FIELD box.
    use_button_ = new ActionButton(box, QString::fromUtf8("Use for a track…"), [this] { open_track_chooser(); },
                                   p.PANEL, p.HOVER, p.TEXT, p);
    use_button_->setObjectName("analyzer_use_for_track");
    use_button_->hide();
    row->addWidget(use_button_, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    // The record just measured, at the pitch it was measured at.
    mixes_button_ = new ActionButton(
        box, "Find mixes for this record",
        [this] {
            const AnalyzerState& state = state_;
            if (state.analysis_bpm && mixes_button_ && !mixes_button_->isHidden())
                nav_.show_mix_finder_for_measured(*state.analysis_bpm, key_at_zero(), state.analysis_pitch);
        },
        p.PANEL, p.HOVER, p.TEXT, p);
    mixes_button_->setObjectName("analyzer_find_mixes");
    mixes_button_->hide();
    row->addWidget(mixes_button_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    rows->addLayout(row);

    // Under them: the values as heard, and why a key is missing or uncertain.
    pitch_note_ = colored_label(box, QString(), p.FIELD, p.MUTED, ui_font(10));
    pitch_note_->setObjectName("analyzer_pitch_note");
    pitch_note_->setWordWrap(true);
    pitch_note_->hide();
    rows->addSpacing(4);
    rows->addWidget(pitch_note_);
    key_note_ = colored_label(box, QString(), p.FIELD, p.TEXT, ui_font(10));
    key_note_->setObjectName("analyzer_key_note");
    key_note_->setWordWrap(true);
    key_note_->hide();
    rows->addWidget(key_note_);
    layout->addWidget(box);
}

void AnalyzerPage::build_device_row(QVBoxLayout* layout, QWidget* panel)
{
    const Palette& p = services_.palette();
    audio_devices.clear();
    audio_device_idx = 0;
    layout->addWidget(colored_label(panel, "Audio input device", p.PANEL, p.MUTED, ui_font(11)));
    layout->addSpacing(6);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    audio_device_ = new QLineEdit(panel);
    audio_device_->setObjectName("audio_device");
    audio_device_->setReadOnly(true);
    audio_device_->setFrame(false);
    audio_device_->setFont(ui_font(12));
    audio_device_->setFocusPolicy(Qt::ClickFocus);
    audio_device_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; padding: 9px 6px; }")
                                    .arg(p.FIELD.name(), p.TEXT.name()));
    audio_device_->setText(QString::fromUtf8("Loading devices…"));
    row->addWidget(audio_device_, 1);
    row->addSpacing(10);
    QFrame* next = nav_.action(panel, "Next Input", [this] { next_audio_device(); });
    next->setObjectName("analyzer_next_input");
    row->addWidget(next);
    row->addSpacing(8);
    QFrame* refresh = nav_.action(panel, "Refresh", [this] { load_audio_devices(); });
    refresh->setObjectName("analyzer_refresh");
    row->addWidget(refresh);
    layout->addLayout(row);
}

void AnalyzerPage::build_meter_panel(QVBoxLayout* layout, QWidget* panel)
{
    const Palette& p = services_.palette();
    meter_caption_ = colored_label(panel, QString::fromUtf8("INPUT SIGNAL  ·  Waiting for audio…"), p.PANEL,
                               p.MUTED, ui_font(10, true));
    meter_caption_->setObjectName("meter_caption");
    layout->addWidget(meter_caption_);
    layout->addSpacing(7);
    const QFont font = ui_font(10);
    const QFontMetrics metrics(font);
    const int char_width = metrics.horizontalAdvance(QLatin1Char('0'));
    // Eight characters wide, or as wide as the longest caption in this language, so that
    // a translated caption is never cut and the four bars start together.
    int caption_width = char_width * 8;
    for (const char* deck : PAIR_ROWS)
        caption_width = std::max(caption_width,
                                 metrics.horizontalAdvance(translate_for(panel, QStringLiteral("Input ") + deck)) + 2);
    for (const char* deck : PAIR_ROWS) {
        const QString name = QString::fromLatin1(deck);
        layout->addSpacing(3);
        auto* row = new QHBoxLayout();
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* caption = colored_label(panel, QStringLiteral("Input ") + name, p.PANEL, p.MUTED, font);
        caption->setFixedWidth(caption_width);
        row->addWidget(caption);
        row->addSpacing(6);
        auto* canvas = new MeterCanvas(panel, services_.palette());
        canvas->setObjectName(QStringLiteral("meter_canvas_") + name);
        row->addWidget(canvas, 1, Qt::AlignVCenter);
        row->addSpacing(12);
        auto* value = colored_label(panel, QString::fromUtf8("— dB"), p.PANEL, p.TEXT, font);
        value->setObjectName(QStringLiteral("meter_value_") + name);
        value->setFixedWidth(char_width * 12);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(value);
        layout->addLayout(row);
        layout->addSpacing(3);
        meter_bars_[name] = {canvas, value};
    }
    meter_caption_->setText(QString::fromUtf8("INPUT SIGNAL  ·  Auto detects the active stereo pair"));
}

void AnalyzerPage::build_genre_panel(QVBoxLayout* layout, QWidget* panel)
{
    const Palette& p = services_.palette();
    layout->addWidget(colored_label(panel, QString::fromUtf8("GENRE BPM CHECK  ·  Advisory only"), p.PANEL,
                                 p.MUTED, ui_font(10, true)));
    analyzer_genre = "Unknown / Other";
    layout->addSpacing(6);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    genre_button_ = nav_.action(panel, "Choose genre / subgenre", [this] { open_genre_selector(); });
    genre_button_->setObjectName("genre_button");
    row->addWidget(genre_button_);
    row->addSpacing(12);
    genre_range_ = colored_label(panel, QString(), p.PANEL, p.TEXT, ui_font(10));
    genre_range_->setObjectName("genre_range");
    row->addWidget(genre_range_, 1);
    layout->addLayout(row);
    layout->addSpacing(4);
    layout->addSpacing(3);
    genre_verdict_ = colored_label(panel, QString(), p.PANEL, p.MUTED, ui_font(10));
    genre_verdict_->setObjectName("genre_verdict");
    genre_verdict_->setWordWrap(true);
    genre_verdict_->setMaximumWidth(750);
    layout->addWidget(genre_verdict_);
}

bool AnalyzerPage::is_current() const
{
    return nav_.page<AnalyzerPage>() == this && nav_.section() == QLatin1String("analyzer");
}

void AnalyzerPage::set_status(const QString& text, const QColor& colour)
{
    if (!analyzer_status_)
        return;
    paint(analyzer_status_, services_.palette().PANEL, colour);
    analyzer_status_->setText(text);
}

void AnalyzerPage::set_caption(const QString& text, const QColor& colour)
{
    if (!meter_caption_)
        return;
    paint(meter_caption_, services_.palette().PANEL, colour);
    meter_caption_->setText(text);
}

// ---- Devices and the meter -----------------------------------------------------------

void AnalyzerPage::show_device()
{
    const AudioDevice& device = audio_devices[static_cast<std::size_t>(audio_device_idx)];
    // A field, not a label: the name is shown as the system gives it.
    audio_device_->setText(QStringLiteral("%1 (%2 ch)").arg(text_of(device.name)).arg(device.input_channels));
    audio_device_->setCursorPosition(0);
}

void AnalyzerPage::load_audio_devices()
{
    audio_devices.clear();
    audio_device_idx = 0;
    // A meter holding a stream would keep the layer from reading the system's list anew.
    services_.stop_audio_meter();
    try {
        const std::shared_ptr<AudioBackend> backend = services_.audio();
        if (!backend)
            throw AudioError("no audio input layer in this build");
        for (AudioDevice& device : backend->list_devices()) {
            if (device.input_channels > 0)
                audio_devices.push_back(std::move(device));
        }
    } catch (const std::exception& e) {
        audio_devices.clear();
        services_.stop_audio_meter();
        // A field, not a label: translated here.
        audio_device_->setText(services_.tr(AUDIO_INSTALL_HINT));
        audio_device_->setCursorPosition(0);
        set_status(services_.tr("Audio setup: %1").arg(services_.tr(text_of(e.what()))), services_.palette().RED);
        return;
    }
    if (audio_devices.empty()) {
        // Nothing to measure: a meter left from an earlier list has nothing to show.
        services_.stop_audio_meter();
        audio_device_->setText(services_.tr("No audio input devices available"));
        return;
    }
    const auto preferred = std::find_if(audio_devices.begin(), audio_devices.end(), [](const AudioDevice& d) {
        return text_of(d.name).toLower().contains(QLatin1String("z2"));
    });
    audio_device_idx = preferred == audio_devices.end() ? 0 : static_cast<int>(preferred - audio_devices.begin());
    show_device();
    restart_audio_meter();
}

void AnalyzerPage::next_audio_device()
{
    if (audio_devices.empty())
        return;
    // Wraps round at the end: with three devices, index 2 becomes (2 + 1) % 3 = 0. With a single
    // device the index stays 0 and only the meter restarts.
    audio_device_idx = (audio_device_idx + 1) % static_cast<int>(audio_devices.size());
    show_device();
    restart_audio_meter();
}

void AnalyzerPage::restart_audio_meter()
{
    services_.stop_audio_meter();
    AnalyzerState& state = state_;
    if (!is_current() || state.analysis_busy || audio_devices.empty())
        return;
    const AudioDevice& device = audio_devices[static_cast<std::size_t>(audio_device_idx)];
    StereoPairs pairs = available_pairs(device.input_channels);
    if (pairs.empty()) {
        current_pairs.clear();
        set_caption(QString::fromUtf8("INPUT SIGNAL · No stereo input pairs available"), services_.palette().RED);
        return;
    }
    current_pairs = pairs;
    set_caption(QString::fromUtf8("INPUT SIGNAL  ·  Auto detects the active stereo pair"), services_.palette().MUTED);
    std::shared_ptr<WorkerHandle> previous = state.meter_thread;
    const StopToken stop;
    services_.set_meter_stop(stop);
    // The meter's reports run only while this page lives, and not once the meter was stopped.
    MeterCallbacks callbacks;
    callbacks.levels = [this, stop](const JobContext& job, std::vector<double> levels) {
        job.post([this, stop, levels = std::move(levels)] { update_audio_meter(levels, stop); });
    };
    callbacks.error = [this, stop](const JobContext& job, std::string message) {
        job.post([this, stop, message = std::move(message)] { meter_error(message, stop); });
    };
    state.meter_thread = start_audio_meter(services_.jobs(), this, services_.audio(), device.index,
                                           device.input_channels, std::move(pairs), std::move(previous), stop,
                                           std::move(callbacks));
}

void AnalyzerPage::update_audio_meter(const std::vector<double>& levels, const StopToken& meter)
{
    if (!is_current() || meter.stop_requested())
        return;
    const std::optional<std::size_t> active = active_pair(levels);
    state_.detected_deck.reset();
    if (active && *active < current_pairs.size())
        state_.detected_deck = text_of(current_pairs[*active].first);
    for (const char* deck : PAIR_ROWS) {
        double level = 0.0;
        for (std::size_t i = 0; i < current_pairs.size() && i < levels.size(); ++i) {
            if (current_pairs[i].first == deck)
                level = levels[i];
        }
        const auto& [canvas, value] = meter_bars_[QString::fromLatin1(deck)];
        const MeterRow row = meter_row(level, std::max(1, canvas->width()));
        canvas->set_row(row);
        value->setText(text_of(row.value_text));
    }
    if (state_.detected_deck)
        set_caption(QString::fromUtf8("INPUT SIGNAL · Active input: ") + *state_.detected_deck, services_.palette().MUTED);
    else
        set_caption(QString::fromUtf8("INPUT SIGNAL · No usable audio detected"), services_.palette().RED);
}

void AnalyzerPage::meter_error(const std::string& message, const StopToken& meter)
{
    if (!is_current() || meter.stop_requested())
        return;
    // The caption's own words are a template; the audio layer's reason passes as it is.
    const QString caption = text_of(meter_error_caption(message));
    const QString prefix = QStringLiteral("Input meter unavailable: ");
    if (caption.startsWith(prefix))
        set_caption(services_.tr("Input meter unavailable: %1").arg(caption.mid(prefix.size())), services_.palette().RED);
    else
        set_caption(caption, services_.palette().RED);
}

// ---- The analysis ---------------------------------------------------------------------

void AnalyzerPage::start_audio_analysis()
{
    AnalyzerState& state = state_;
    if (state.analysis_busy)
        return;
    Dialogs& dialogs = services_.dialogs();
    if (audio_devices.empty()) {
        dialogs.message(nav_.main_window(), MessageKind::Error, "BPM Analyzer",
                        "Select an available audio input first.");
        return;
    }
    const AudioDevice device = audio_devices[static_cast<std::size_t>(audio_device_idx)];
    const QString selection = analyzer_deck;
    StereoPairs pairs = available_pairs(device.input_channels);
    const bool listed = std::any_of(pairs.begin(), pairs.end(),
                                    [&](const auto& pair) { return text_of(pair.first) == selection; });
    if (selection != QLatin1String("Auto") && !listed) {
        dialogs.message(nav_.main_window(), MessageKind::Error, "Channel unavailable",
                        QStringLiteral("Input pair %1 is unavailable on this device. Choose Auto or an available pair.")
                            .arg(selection));
        return;
    }
    if (pairs.empty()) {
        dialogs.message(nav_.main_window(), MessageKind::Error, "Channel unavailable",
                        "This interface has no stereo input pair.");
        return;
    }
    const int seconds = analyzer_duration;
    const QString engine = state.bpm_engine_choice;
    if (engine == QLatin1String("Essentia") && !bpm_engine::advanced_engine_available()) {
        dialogs.message(nav_.main_window(), MessageKind::Warning, services_.tr("BPM Analyzer"),
                        services_.tr("Essentia is unavailable in this app version. Select Original."));
        return;
    }

    state.analysis_busy = true;
    // A chooser still open offers the readings of the result this analysis replaces.
    if (state.track_chooser)
        state.track_chooser->close();
    set_status(services_.tr("Recording %1 seconds from %2 (%3)…")
                   .arg(QString::number(seconds), text_of(device.name), services_.tr(selection)),
               services_.palette().TEXT);
    analyzer_value_->setText(QString::fromUtf8("…"));
    key_value_->setText(QString::fromUtf8("…"));
    key_confidence_row_->hide();
    key_note_->hide();
    pitch_note_->hide();
    use_button_->hide();
    mixes_button_->hide();

    services_.stop_audio_meter();
    AnalysisRequest request;
    request.device = device.index;
    request.channels = device.input_channels;
    request.choice = selection.toStdString();
    request.pairs = std::move(pairs);
    request.seconds = seconds;
    request.engine = engine.toStdString();
    request.previous_meter = state.meter_thread;
    if (pitch_field_)
        pitch_field_->interpretText();  // a value typed and not yet confirmed counts
    request.pitch_percent = state.analyzer_pitch;  // the setting in force now is the result's
    std::shared_ptr<AudioBackend> backend = services_.audio();
    QPointer<QWidget> window(nav_.main_window());
    Navigator* nav = &nav_;
    const auto analyse = [nav, backend, request = std::move(request)](const JobContext& job) mutable {
        request.stop = job.stop().flag();
        AnalysisOutcome outcome;
        if (backend)
            outcome = run_analysis(*backend, request, default_tempo_estimate());
        else
            outcome.error = "no audio input layer in this build";
        // Runs only while the window lives; a window being closed shows nothing more.
        job.post([nav, outcome = std::move(outcome)] { nav->finish_analysis(outcome); });
    };
    services_.jobs().start(window, "morvel-analysis", analyse);
}

void AnalyzerPage::show_outcome(const AnalysisOutcome& outcome)
{
    AnalyzerState& state = state_;
    // Whatever a chooser still open offers belongs to an earlier result.
    if (state.track_chooser)
        state.track_chooser->close();
    if (outcome.error || !outcome.value) {
        const std::string message = outcome.error.value_or(std::string("no tempo was measured"));
        QString reason = services_.tr(text_of(message));
        if (outcome.no_signal)
            reason = services_.tr("No usable signal on input %1 (%2 dB). Try Auto or another input.")
                         .arg(text_of(outcome.no_signal->pair), text_of(outcome.no_signal->level_db));
        set_status(services_.tr("Analysis failed: %1").arg(reason), services_.palette().RED);
        state.analysis_bpm.reset();
        state.analysis_alternative.reset();
        state.analysis_key.reset();
        state.analysis_pitch = 0.0;
        refresh_genre_status();
        analyzer_value_->setText(QString::fromUtf8("—"));
        show_key(std::nullopt);
        use_button_->hide();
    mixes_button_->hide();
    } else {
        // The tempo and the key as the record plays at 0 %.
        const double pitch = std::clamp(outcome.pitch_percent, musical_key::MIN_PITCH, musical_key::MAX_PITCH);
        const double speed = 1.0 + pitch / 100.0;
        state.analysis_pitch = pitch;
        state.analysis_bpm = *outcome.value / speed;
        state.analysis_alternative.reset();
        if (outcome.details)
            if (const std::optional<double> other = outcome.details->likely_alternative())
                state.analysis_alternative = *other / speed;
        state.analysis_key = outcome.key;
        analyzer_value_->setText(text_of(format_tenth(*state.analysis_bpm)));
        show_key(*outcome.value);
        use_button_->show();
        mixes_button_->show();
        refresh_genre_status();
        const QString method =
            services_.tr(text_of(outcome.details ? outcome.details->method() : std::string("Original estimator")));
        const QString caution = outcome.details && !outcome.details->warning().empty()
                                    ? warning_text(*outcome.details, speed)
                                    : services_.tr("Check half/double-time and verify by ear.");
        set_status(
            services_.tr("Input %1 · %2 · %3").arg(text_of(outcome.deck.value_or(std::string())), method, caution),
            services_.palette().TEXT);
        if (outcome.details && outcome.details->confidence())
            engine_label_->setText(services_.tr("Last analysis: %1 · Beat confidence %2 (not a probability)")
                                      .arg(method, QString::number(*outcome.details->confidence(), 'f', 2)));
        else
            engine_label_->setText(services_.tr("Last analysis: %1").arg(method));
    }
    restart_audio_meter();
}

void AnalyzerPage::show_key(std::optional<double> heard_bpm)
{
    const Palette& p = services_.palette();
    const AnalyzerState& state = state_;
    key_confidence_row_->hide();
    key_note_->hide();
    pitch_note_->hide();
    key_value_->setText(QString::fromUtf8("—"));
    if (!heard_bpm)
        return;
    const double pitch = state.analysis_pitch;
    const std::optional<key_engine::KeyEstimate>& estimate = state.analysis_key;
    std::optional<musical_key::AtZeroPitch> at_zero;
    if (estimate && estimate->key) {
        at_zero = musical_key::at_zero_pitch(*estimate->key, estimate->tuning_cents, pitch);
        key_value_->setText(services_.key_name(at_zero->key.code()));
        const KeyConfidence level = key_confidence_level(estimate->confidence);
        const QColor colour = key_confidence_colour(level, p.RED);
        key_bar_->set_value(estimate->confidence, colour);
        paint(key_confidence_, p.FIELD, colour);
        key_confidence_->setText(key_confidence_word(level));
        key_runner_up_->clear();
        if (estimate->runner_up) {
            // The runner-up moves with the key.
            const musical_key::MusicalKey runner =
                musical_key::at_zero_pitch(*estimate->runner_up, estimate->tuning_cents, pitch).key;
            key_runner_up_->setText(services_.tr("Runner-up: %1").arg(services_.key_name(runner.code())));
        }
        key_confidence_row_->show();
        if (at_zero->near_half_semitone) {
            // The shift lies about as near the next key as this one.
            const double nearest = std::floor(at_zero->semitones + 0.5);
            const int other = static_cast<int>(nearest) + (at_zero->semitones >= nearest ? 1 : -1);
            key_note_->setText(services_.tr("The key at 0 % may be %1 or %2: the shift lies near half a semitone. "
                                            "Check it by ear.")
                                   .arg(services_.key_name(at_zero->key.code()),
                                        services_.key_name(estimate->key->transposed(other).code())));
            key_note_->show();
        }
    } else if (estimate && estimate->no_key) {
        key_note_->setText(services_.tr(text_of(key_engine::no_key_message(*estimate->no_key))));
        key_note_->show();
    }
    if (pitch != 0.0) {
        const QString tempo = text_of(format_tenth(*heard_bpm));
        pitch_note_->setText(
            at_zero ? services_.tr("At 0 % pitch · as heard at %1 %: %2 BPM, %3")
                          .arg(pitch_text(pitch), tempo, services_.key_name(estimate->key->code()))
                    : services_.tr("At 0 % pitch · as heard at %1 %: %2 BPM").arg(pitch_text(pitch), tempo));
        pitch_note_->show();
    }
}

std::optional<int> AnalyzerPage::key_at_zero() const
{
    const AnalyzerState& state = state_;
    if (!state.analysis_bpm || !state.analysis_key || !state.analysis_key->key)
        return std::nullopt;
    return musical_key::at_zero_pitch(*state.analysis_key->key, state.analysis_key->tuning_cents, state.analysis_pitch)
        .key.code();
}

QString AnalyzerPage::warning_text(const bpm_engine::TempoResult& result, double speed) const
{
    const QString warning = text_of(result.warning());
    if (const std::optional<double> likely = result.likely_alternative()) {
        const QString heard = text_of(format_tenth(*likely));
        for (const char* sentence :
             {"Half-time %1 BPM is also likely; verify by ear.", "Double-time %1 BPM is also likely; verify by ear."}) {
            if (QString::fromUtf8(sentence).arg(heard) == warning)
                return services_.tr(sentence).arg(text_of(format_tenth(*likely / speed)));
        }
    }
    return services_.tr(warning);
}

QString AnalyzerPage::verdict_text(const std::string& genre, double bpm,
                                   const bpm_genres::Evaluation& evaluation) const
{
    // A review names the half- or double-time readings that would fit, as evaluate does.
    QStringList readings;
    if (evaluation.status == "review") {
        for (const auto& [label, value] : bpm_genres::review_readings(genre, bpm))
            readings
                << services_.tr(QString::fromUtf8(label) + QStringLiteral(": %1")).arg(text_of(format_tenth(value)));
    }
    if (readings.isEmpty())
        return services_.tr(text_of(evaluation.description));
    return services_.tr("Outside extended range: manual review recommended. Possible interpretation: %1.")
        .arg(readings.join(QStringLiteral("; ")));
}

// ---- From the measured tempo to a track ---------------------------------------------

void AnalyzerPage::open_track_chooser()
{
    AnalyzerState& state = state_;
    if (!state.analysis_bpm || !use_button_ || use_button_->isHidden())
        return;
    // One chooser at a time, offering the result and the genre shown now.
    const std::optional<int> key = key_at_zero();
    auto* open = qobject_cast<TrackChooserDialog*>(state.track_chooser.data());
    if (open && open->isVisible()) {
        if (open->offers(*state.analysis_bpm, state.analysis_alternative, analyzer_genre, key)) {
            open->show();
            open->raise();
            open->activateWindow();
            return;
        }
        open->close();
    }
    std::shared_ptr<const LibraryCollection> collection;
    try {
        collection = services_.collection().tracks().load_library();
    } catch (const std::exception& e) {
        services_.dialogs().message(nav_.main_window(), MessageKind::Error, "Database Error",
                                    QString::fromUtf8(e.what()));
        return;
    }
    auto* dialog = new TrackChooserDialog(services_, nav_, std::move(collection), *state.analysis_bpm,
                                          state.analysis_alternative, analyzer_genre, key);
    state.track_chooser = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// ---- The genre check ------------------------------------------------------------------

void AnalyzerPage::open_genre_selector()
{
    auto* dialog = new GenreSelectorDialog(services_, nav_, state_);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void AnalyzerPage::refresh_genre_status()
{
    const Palette& p = services_.palette();
    if (!is_current() || !genre_range_ || !genre_verdict_)
        return;
    const std::string name = analyzer_genre.toStdString();
    const bpm_genres::Range* range = bpm_genres::RANGES.find(name);
    if (range) {
        // Genre names are shown as they are in every language.
        const std::string* base = bpm_genres::INHERIT.find(name);
        const QString typical_low = QString::number(range->typical.first);
        const QString typical_high = QString::number(range->typical.second);
        const QString extended_low = QString::number(range->extended.first);
        const QString extended_high = QString::number(range->extended.second);
        const QString text =
            base ? services_.tr("%1  |  Typical %2–%3 · Extended %4–%5 BPM  ·  Uses %6 range")
                       .arg(analyzer_genre, typical_low, typical_high, extended_low, extended_high, text_of(*base))
                 : services_.tr("%1  |  Typical %2–%3 · Extended %4–%5 BPM")
                       .arg(analyzer_genre, typical_low, typical_high, extended_low, extended_high);
        genre_range_->setText(text);
    } else {
        genre_range_->setText(services_.tr("Unknown / Other  ·  No fixed range"));
    }
    const std::optional<double> bpm = state_.analysis_bpm;
    if (!bpm) {
        paint(genre_verdict_, p.PANEL, p.MUTED);
        genre_verdict_->setText("Run analysis to check the selected genre range.");
        return;
    }
    const bpm_genres::Evaluation evaluation = bpm_genres::evaluate(name, bpm);
    QColor colour = p.MUTED;
    if (evaluation.status == "typical")
        colour = QColor("#5aca84");
    else if (evaluation.status == "extended")
        colour = QColor("#e3b544");
    else if (evaluation.status == "review")
        colour = p.RED;
    paint(genre_verdict_, p.PANEL, colour);
    genre_verdict_->setText(QString::fromUtf8("%1 · %2 BPM · %3")
                               .arg(services_.tr(text_of(evaluation.status)).toUpper(), text_of(format_tenth(*bpm)),
                                    verdict_text(name, *bpm, evaluation)));
}
