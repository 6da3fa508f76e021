#pragma once
// The details window of one track: the user's own data (its musical key among them)
// and note, the linked release's information and tracklist (this track's line
// highlighted) and its cover.
// From here the track is linked to a release, its stored release refreshed, the
// release page opened in the browser, or the track edited. A top-level window of its
// own, not modal; several may be open at once. Only the newest fetch of a window
// applies its result, and a window closed during a fetch stores nothing.

#include "store/track_store.h"

#include <QPointer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

class AppServices;
class LocalizedLabel;
class Navigator;
class QGridLayout;
struct Palette;
class QScrollArea;
class QVBoxLayout;
class QWheelEvent;

class TrackDetailsWindow : public QWidget {
    Q_OBJECT
public:
    TrackDetailsWindow(AppServices& services, Navigator& nav, const Track& track);
    ~TrackDetailsWindow() override;

    struct Link {
        std::int64_t release_id = 0;
        std::optional<nlohmann::ordered_json> release;  // a stored object, else nothing
    };
    // The track's stored link, read afresh; nothing when it has none (or on a read error).
    std::optional<Link> metadata() const;
    void draw();
    // Loads a release (the linked one when `release_id` is empty) and stores it;
    // `attach` asks first and reports a link rather than an update.
    void fetch(std::optional<std::int64_t> release_id, bool attach);
    void link();
    void open_discogs();
    void edit();
    // Scrolls the body; true when the event was used (always, for this window's widgets).
    bool wheel(QWheelEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The steps of the constructor, one region of the window each, from the top.
    void build_header(QVBoxLayout* column);
    void build_status_line(QVBoxLayout* column);
    void build_body(QVBoxLayout* column);
    void build_footer(QVBoxLayout* column);

    QVBoxLayout* section(const QString& title);
    void field(QGridLayout* grid, const QString& label, const QString& value, int index);
    void set_status(const QString& text, const QColor& colour);
    void reset_cover();

    AppServices& services_;
    Navigator& nav_;
    Track track_;
    // The cover (or "Cover unavailable"), object name "cover_label".
    QPointer<LocalizedLabel> cover_label_;
    QPointer<LocalizedLabel> status_;
    QPointer<QScrollArea> canvas_;
    QPointer<QWidget> body_;
    QVBoxLayout* body_layout_ = nullptr;
    int request_counter_ = 0;  // the ticket of the newest fetch
    double top_ = 0;  // the body's top position, carried unrounded between wheel events
};

// The plain summary window of a track's stored release, in the colours of `colours`.
class ReleaseSummaryWindow : public QWidget {
    Q_OBJECT
public:
    ReleaseSummaryWindow(QWidget* parent, const Palette& colours, const nlohmann::ordered_json& release);
};
