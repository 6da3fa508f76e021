// The Add Vinyl page's Discogs lookups: search by ID, URL or catalog number, search
// by barcode, the pressing dialog, and filling the album form from a release. Every
// request runs as a background job of the window; its completion goes to the Add Vinyl page shown
// when it arrives and is dropped while another page is shown. A failure never changes
// the form or the pending release.

#include "pages/add_vinyl/add_vinyl_page.h"

#include "app/app_services.h"
#include "app/i18n/localized_label.h"
#include "app/navigator.h"
#include "app/palette.h"
#include "app/utf8_text.h"
#include "discogs/release_lookup.h"
#include "discogs/release_text.h"
#include "pages/add_vinyl/pressing_dialog.h"
#include "platform/background_jobs.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// No record holds more; a document listing more is not a record's (a row is a handful
// of widgets, and a capped 8 MiB body could otherwise ask for a hundred thousand).
constexpr std::size_t MAX_IMPORTED_TRACKS = 1000;

}  // namespace

void AddVinylPage::start_lookup(std::function<std::function<void(AddVinylPage&)>(const DiscogsSession&)> work)
{
    QPointer<QWidget> window(nav_.main_window());
    Navigator* nav = &nav_;
    DiscogsSession session = services_.discogs().session();
    const auto lookup = [nav, session, work = std::move(work)](const JobContext& job) mutable {
        session.abort = job.stop().flag();
        std::function<void(AddVinylPage&)> completion;
        try {
            completion = work(session);
        } catch (const std::exception& e) {
            const QString reason = QString::fromUtf8(e.what());
            completion = [reason](AddVinylPage& p) { p.discogs_error(reason); };
        }
        // Runs only while the window lives. The page shown now: the one that started the
        // lookup when the user stayed, a new one when they left and came back, none elsewhere.
        job.post([nav, completion] {
            AddVinylPage* page = nav->page<AddVinylPage>();
            if (page && page->is_current() && completion)
                completion(*page);
        });
    };
    services_.jobs().start(window, "morvel-lookup", lookup);
}

bool AddVinylPage::ensure_token()
{
    if (!services_.discogs().read_token().empty())
        return true;
    services_.discogs().ask_for_token(nav_.main_window());
    return !services_.discogs().read_token().empty();
}

void AddVinylPage::fetch_discogs()
{
    const std::string input = release_entry_ ? release_entry_->text().trimmed().toStdString() : std::string();
    Dialogs& dialogs = services_.dialogs();
    if (input.empty()) {
        dialogs.message(nav_.main_window(), MessageKind::Warning, "Discogs",
                        "Enter a release ID, URL or catalog number.");
        return;
    }
    if (!ensure_token())
        return;
    const ReleaseInput kind = classify_release_input(input, services_.env().discogs_site_domain);
    if (kind.kind == ReleaseInput::Kind::NotARelease) {
        dialogs.message(nav_.main_window(), MessageKind::Warning, "Discogs URL",
                        "Use a specific /release/ URL, not a master or search URL.");
        return;
    }
    set_status(discogs_status_, services_.tr("Searching Discogs…"), services_.palette().MUTED);
    if (kind.kind == ReleaseInput::Kind::ReleaseId) {
        const std::string id = kind.release_id;
        start_lookup([id](const DiscogsSession& session) -> std::function<void(AddVinylPage&)> {
            try {
                nlohmann::ordered_json release = fetch_release(session, id);
                return [release = std::move(release)](AddVinylPage& p) { p.apply_discogs(release); };
            } catch (const RequestFailure& failure) {
                const QString reason = text_of(lookup_failure_reason(failure));
                return [reason](AddVinylPage& p) { p.discogs_error(reason); };
            }
        });
        return;
    }
    const std::string catno = kind.text;
    start_lookup([catno](const DiscogsSession& session) -> std::function<void(AddVinylPage&)> {
        try {
            std::vector<nlohmann::ordered_json> results = search_catalog_number(session, catno);
            return [results = std::move(results)](AddVinylPage& p) { p.choose_discogs_release(results); };
        } catch (const RequestFailure& failure) {
            const QString reason = text_of(lookup_failure_reason(failure));
            return [reason](AddVinylPage& p) { p.discogs_error(reason); };
        }
    });
}

void AddVinylPage::search_barcode()
{
    const std::optional<std::string> digits =
        normalize_barcode(barcode_entry_ ? barcode_entry_->text().toStdString() : std::string());
    if (!digits) {
        services_.dialogs().message(nav_.main_window(), MessageKind::Warning, services_.tr("BARCODE LOOKUP"),
                                    services_.tr("Enter a valid numeric EAN/UPC barcode (8, 12, 13 or 14 digits)."));
        return;
    }
    if (!ensure_token())
        return;
    set_status(barcode_status_,
               services_.tr("Searching Discogs for barcode") + " " + text_of(*digits) + QString::fromUtf8("…"),
               services_.palette().MUTED);
    const std::string code = *digits;
    start_lookup([code](const DiscogsSession& session) -> std::function<void(AddVinylPage&)> {
        try {
            std::vector<nlohmann::ordered_json> results = search_barcode_digits(session, code);
            return [results = std::move(results)](AddVinylPage& p) { p.barcode_search_finished(results); };
        } catch (const std::exception& e) {
            const QString message = QString::fromUtf8(e.what());
            return [message](AddVinylPage& p) { p.barcode_search_failed(message); };
        }
    });
}

void AddVinylPage::barcode_search_finished(const std::vector<nlohmann::ordered_json>& results)
{
    if (!is_current())
        return;
    if (results.empty()) {
        set_status(barcode_status_, "No vinyl releases found for this barcode. Try the catalog number instead.",
                   services_.palette().RED);
        return;
    }
    set_status(barcode_status_, "Select the exact pressing from the results.", services_.palette().MUTED);
    choose_discogs_release(results);
}

void AddVinylPage::barcode_search_failed(const QString& message)
{
    if (!is_current())
        return;
    set_status(barcode_status_, services_.tr("Discogs barcode search failed") + ": " + message, services_.palette().RED);
}

void AddVinylPage::choose_discogs_release(const std::vector<nlohmann::ordered_json>& results)
{
    if (!is_current())
        return;
    if (results.empty()) {
        discogs_error(services_.tr("No matching vinyl releases. Check spelling or use a release URL."));
        return;
    }
    auto* dialog = new PressingDialog(services_, nav_, results);
    dialog->show();
    set_status(discogs_status_,
               services_.tr("Found %1 possible releases. Select the correct pressing.").arg(results.size()),
               services_.palette().MUTED);
}

void AddVinylPage::load_chosen_release(const nlohmann::ordered_json& result)
{
    const std::string id = search_result_id(result);
    set_status(discogs_status_, services_.tr("Loading selected release %1…").arg(text_of(id)), services_.palette().MUTED);
    start_lookup([id](const DiscogsSession& session) -> std::function<void(AddVinylPage&)> {
        // Any failure shows its whole description (start_lookup's catch).
        nlohmann::ordered_json release = fetch_release(session, id);
        return [release = std::move(release)](AddVinylPage& p) { p.apply_discogs(release); };
    });
}

void AddVinylPage::discogs_error(const QString& reason)
{
    if (!is_current())
        return;
    // A reason of our own is translated; the network's and the system's texts pass as they are.
    set_status(discogs_status_, "Discogs import failed: " + services_.tr(reason), services_.palette().RED);
}

void AddVinylPage::apply_discogs(const nlohmann::ordered_json& data)
{
    if (!is_current())
        return;
    const std::vector<ReleaseTrack> tracks = usable_tracks(data);
    if (tracks.empty()) {
        discogs_error(services_.tr("No usable tracks in release."));
        return;
    }
    if (tracks.size() > MAX_IMPORTED_TRACKS) {
        discogs_error(services_.tr("The release lists %1 tracks; at most %2 can be imported.")
                          .arg(QString::number(tracks.size()), QString::number(MAX_IMPORTED_TRACKS)));
        return;
    }
    bool draft = false;
    for (const TrackRow& row : vinyl_track_rows_) {
        for (const auto& [key, field] : row.fields)
            draft = draft || !field->text().trimmed().isEmpty();
    }
    if (draft && !services_.dialogs().ask_yes_no(nav_.main_window(), "Replace Draft?",
                                                 "Replace the current unsaved vinyl form with Discogs data?",
                                                 QuestionIcon::Question, DefaultAnswer::No)) {
        set_status(discogs_status_, services_.tr("Import cancelled; draft unchanged."), services_.palette().MUTED);
        return;
    }

    vinyl_meta_.at("artist")->setText(text_of(release_artist(data)));
    vinyl_meta_.at("album")->setText(text_of(release_album(data)));
    vinyl_meta_.at("genre")->setText(text_of(release_genre(data)));
    set_speed(text_of(release_speed(data, vinyl_rpm_.toStdString())));

    for (TrackRow& row : vinyl_track_rows_) {
        if (row.frame) {
            track_layout_->removeWidget(row.frame);
            row.frame->hide();
            row.frame->deleteLater();
        }
    }
    vinyl_track_rows_.clear();
    if (vinyl_track_header_) {
        track_layout_->removeWidget(vinyl_track_header_);
        vinyl_track_header_->hide();
        vinyl_track_header_->deleteLater();
        vinyl_track_header_ = nullptr;
    }
    // The rows are built out of sight and shown at once: a row shown inside a visible
    // container lays the whole page out again, which would make a long tracklist
    // quadratic.
    if (vinyl_track_container_)
        vinyl_track_container_->hide();
    for (const ReleaseTrack& track : tracks) {
        add_vinyl_track_row();
        vinyl_track_rows_.back().fields.at("title")->setText(text_of(track.title));
        vinyl_track_rows_.back().fields.at("side")->setText(text_of(track.position));
        // Every new layout posts a layout request, and each post looks through all
        // the events still pending: handing them out now and then keeps that short.
        if (vinyl_track_rows_.size() % 64 == 0)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    if (vinyl_track_container_)
        vinyl_track_container_->show();
    vinyl_track_rows_.front().fields.at("title")->setFocus();

    state_.pending_discogs_release = std::make_shared<const nlohmann::ordered_json>(data);

    if (discogs_extra_label_ && discogs_extra_panel_) {
        discogs_extra_label_->setText(text_of(discogs_details_text(data)));
        discogs_extra_panel_->parentWidget()->show();
    }
    set_status(discogs_status_,
               services_.tr("Imported %1 tracks from Discogs release %2. Fill in BPM and verify positions and RPM "
                            "before saving.")
                   .arg(QString::number(tracks.size()), text_of(release_id_text(data))),
               services_.palette().TEXT);
}
