// Walks the Add Vinyl page through a catalog-number import and renders each step to
// a PNG: the page, the search, the pressing dialog, the imported form, the saved
// album in the library, and the details window of one of its tracks with its cover. The Discogs API is a loopback HTTPS server that serves real
// API documents; nothing leaves the machine.
//
//   QT_QPA_PLATFORM=offscreen vinyl_walkthrough --out=DIR [--theme=light] [--language=hu]

#include "app/app_environment.h"
#include "app/i18n/localized_label.h"
#include "app/vinyl_app.h"
#include "discogs/discogs_client.h"
#include "pages/add_vinyl/add_vinyl_page.h"
#include "pages/add_vinyl/pressing_dialog.h"
#include "pages/details/track_details_window.h"
#include "platform/dialogs.h"
#include "support/snapshot_tool.h"
#include "support/tls_server.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

using snapshot_tool::option;
using snapshot_tool::settle;

namespace {

// main serves canned answers from two loopback servers, one for the API and one for images, then
// calls the page's own methods in the order a user would, saving a picture after each step. The
// dialogs here answer at once and open no window, since nobody is there to dismiss one. Steps that
// wait for the network are polled with a limited number of settle() turns, which keep events
// running meanwhile. Each step builds on the state the last one left, so their order matters, and
// a picture that cannot be saved ends the run with code 1.
class NoDialogs : public Dialogs {
public:
    void message(QWidget*, MessageKind, const QString& title, const QString& text) override
    {
        // Messages go to stderr, so an error the application reports during the walk can still be
        // read.
        std::fprintf(stderr, "message: %s: %s\n", title.toUtf8().constData(), text.toUtf8().constData());
    }
    // Agrees to every question, while the text and file prompts below return no value.
    bool ask_yes_no(QWidget*, const QString&, const QString&, QuestionIcon, DefaultAnswer) override { return true; }
    std::optional<QString> ask_text(QWidget*, const QString&, const QString&, bool, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> open_file(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> save_file(QWidget*, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
};

std::string fixture(const std::string& name)
{
    // A file that cannot be opened yields an empty string; for the release document, the JSON
    // parser in main then throws.
    std::ifstream in(std::string(MORVEL_TEST_FIXTURES) + "/discogs/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool save(QWidget* widget, const std::string& dir, const char* name)
{
    return snapshot_tool::save_png(*widget, dir + "/" + name + ".png");
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);
    const std::string out = option(argc, argv, "out", ".");

    TestCa ca;
    TlsServer api(ca, {"api.discogs.com"});
    api.on_get("/database/search", [](const httplib::Request& request, httplib::Response& response) {
        // As typed, the catalog number finds nothing; without its space it finds two pressings.
        response.set_content(request.get_param_value("catno") == "PB41447" ? fixture("search_3.json")
                                                                           : R"({"results": []})",
                             "application/json");
    });
    // The fixture's image addresses are blanked: this copy points its primary image at
    // a loopback image host serving a made-up cover.
    nlohmann::ordered_json release = nlohmann::ordered_json::parse(fixture("release_249504.json"));
    release["images"] = nlohmann::ordered_json::array(
        {{{"type", "primary"}, {"uri", ""}, {"uri150", "https://i.discogs.com/walkthrough/cover.jpg"}}});
    api.respond("/releases/1521183", 200, release.dump());
    TlsServer images(ca, {"i.discogs.com"});
    {
        QImage cover(600, 600, QImage::Format_RGB32);
        QPainter painter(&cover);
        QLinearGradient gradient(0, 0, 600, 600);
        gradient.setColorAt(0, QColor("#1d3557"));
        gradient.setColorAt(1, QColor("#e63946"));
        painter.fillRect(cover.rect(), gradient);
        painter.setPen(Qt::white);
        painter.setFont(QFont("DejaVu Sans", 64, QFont::Bold));
        painter.drawText(cover.rect(), Qt::AlignCenter, "45");
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        cover.save(&buffer, "JPEG", 90);
        images.respond("/walkthrough/cover.jpg", 200, bytes.toStdString(), "image/jpeg");
    }

    QTemporaryDir home;
    AppEnvironment env;
    env.home_dir = home.path().toStdString();
    env.dialogs = std::make_shared<NoDialogs>();
    env.ca_bundle_path = ca.cert_file();
    env.connect_to = {{"api.discogs.com:443", api.address()}, {"i.discogs.com:443", images.address()}};
    env.discogs_image_hosts = {"i.discogs.com", "img.discogs.com", "api-img.discogs.com"};
    env.discogs_web_host = "www.discogs.com";
    env.discogs_api_host = "api.discogs.com";
    env.discogs_site_domain = "discogs.com";
    const auto data_dir = env.resolved_data_dir();
    std::filesystem::create_directories(data_dir);
    std::ofstream(data_dir / "settings.json") << "{\"language\": \"" << option(argc, argv, "language", "en")
                                              << "\", \"theme\": \"" << option(argc, argv, "theme", "dark") << "\"}";

    VinylApp app(env);
    app.services().discogs().token()->set("walkthrough");
    app.resize(1170, 760);
    app.show();
    settle();
    app.show_add_vinyl();
    settle();
    auto* page = app.page<AddVinylPage>();
    if (!page || !save(&app, out, "1-page"))
        return 1;

    page->findChild<QLineEdit*>("release_entry")->setText("PB 41447");
    page->toggle_token_help();
    page->fetch_discogs();
    settle();
    if (!save(&app, out, "2-search"))
        return 1;
    page->toggle_token_help();

    PressingDialog* dialog = nullptr;
    for (int i = 0; i < 400 && !dialog; ++i) {
        settle(20);
        dialog = app.findChild<PressingDialog*>();
    }
    if (!dialog) {
        std::fprintf(stderr, "no pressing dialog\n");
        return 1;
    }
    settle();
    if (!save(dialog, out, "3-pressings") || !save(&app, out, "3-status"))
        return 1;

    dialog->choose_selected();
    for (int i = 0; i < 400 && app.states().add_vinyl.pending_discogs_release == nullptr; ++i)
        settle(20);
    settle();
    if (!save(&app, out, "4-imported"))
        return 1;
    QScrollBar* bar = page->findChild<QScrollArea*>("vinyl_canvas")->verticalScrollBar();
    bar->setValue(bar->maximum());
    const QList<QLineEdit*> bpms = page->findChildren<QLineEdit*>("vinyl_row_bpm");
    bpms.at(0)->setText("113.5");
    bpms.at(1)->setText("113");
    settle();
    if (!save(&app, out, "5-rows"))
        return 1;

    page->save_vinyl();
    settle();
    if (!save(&app, out, "6-library"))
        return 1;
    if (auto* saved = app.findChild<QDialog*>("saved_dialog"); saved) {
        if (!save(saved, out, "6-saved"))
            return 1;
        saved->close();
    }

    // The details window of the album's first track, with its cover once downloaded.
    app.show_track_details(1);
    auto* details = app.findChild<TrackDetailsWindow*>();
    if (!details)
        return 1;
    details->show();
    auto* cover = details->findChild<LocalizedLabel*>("cover_label");
    if (!cover)
        return 1;
    for (int i = 0; i < 400 && cover->pixmap().isNull(); ++i)
        settle(20);
    settle();
    return save(details, out, "7-details") ? 0 : 1;
}
