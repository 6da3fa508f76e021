// The track details window and the release summary window, with a real database and
// a loopback HTTPS server standing in for the Discogs API and image hosts.

#include "add_vinyl/add_vinyl_support.h"
#include "app/i18n/localized_label.h"
#include "app/palette.h"
#include "discogs/covers.h"
#include "discogs/discogs_client.h"
#include "discogs/release_text.h"
#include "pages/details/track_details_window.h"
#include "pages/details/tracklist_view.h"
#include "pages/track_form/track_form_page.h"
#include "platform/url_opener.h"
#include "support/generated_release.h"
#include "support/tls_server.h"
#include "support/wide_json.h"

#include <QBuffer>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using Kind = ScriptedDialogs::Kind;

namespace {

// A release document shaped to show every rule of the window.
const char* const RELEASE = R"({"id": 42, "title": "Album", "year": 0, "country": "HU", "released": "1999-01-02",
  "labels": [{"name": "Label", "catno": "LB 1"}, "not an object", {"name": "Other"}],
  "formats": [{"qty": "2", "name": "Vinyl", "descriptions": ["LP", "Album"]}, 7, {"name": "CD"}],
  "genres": ["Electronic", "Pop"], "styles": ["House"],
  "tracklist": [{"type_": "heading", "title": "Side A", "position": ""},
                {"position": "A1", "title": "<b>First</b>", "duration": "4:05"},
                {"position": "A2", "title": ""},
                "junk",
                {"position": "B1", "title": "Second"}]})";

// The window's widgets, by object name.
QWidget* body_of(const TrackDetailsWindow* w)
{
    return w->findChild<QWidget*>("details_body");
}
LocalizedLabel* status_of(const TrackDetailsWindow* w)
{
    return w->findChild<LocalizedLabel*>("details_status");
}
QScrollArea* canvas_of(const TrackDetailsWindow* w)
{
    return w->findChild<QScrollArea*>("details_canvas");
}
LocalizedLabel* cover_of(const TrackDetailsWindow* w)
{
    return w->findChild<LocalizedLabel*>("cover_label");
}

class DetailsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.env.ca_bundle_path = ca.cert_file();
        t.env.connect_to = {{"api.discogs.com:443", api.address()}, {"i.discogs.com:443", images.address()}};
        t.env.url_opener = opener;
        app = &t.start();
        app->services().discogs().token()->set("tok");
    }
    SQLite::Database& db() { return *app->services().collection().connection_for_tests(); }
    std::int64_t add_track(const char* title, std::optional<double> bpm, const char* side = "a1",
                           const char* notes = "")
    {
        Track track;
        track.artist = "Artist";
        track.title = title;
        track.bpm = bpm;
        track.side = side;
        track.notes = notes;
        return app->services().collection().tracks().insert(track);
    }
    TrackDetailsWindow* open(std::int64_t id)
    {
        app->show_track_details(id);
        process_events();
        auto windows = app->findChildren<TrackDetailsWindow*>();
        return windows.isEmpty() ? nullptr : windows.back();
    }
    // The caption/value pairs of the window's fields, in order.
    static QStringList fields(TrackDetailsWindow* w)
    {
        QStringList out;
        for (auto* value : body_of(w)->findChildren<LocalizedLabel*>("field_value")) {
            auto* caption = value->parentWidget()->findChild<LocalizedLabel*>("field_caption");
            out << caption->text() + "=" + value->text();
        }
        return out;
    }
    static TracklistView* tracklist(TrackDetailsWindow* w) { return body_of(w)->findChild<TracklistView*>("tracklist"); }
    // Each tracklist line as "position title[ duration]", " *" after the highlighted one.
    static QStringList tracklist_lines(TrackDetailsWindow* w, bool durations = true)
    {
        QStringList out;
        const TracklistView* view = tracklist(w);
        for (const TracklistView::Line& line : view->lines())
            out << line.position + " " + line.title + (durations ? " " + line.duration : QString()) +
                       (line.current ? " *" : "");
        return out;
    }
    QFrame* control(QWidget* w, const char* name) { return w->findChild<QFrame*>(name); }
    bool wait_status(TrackDetailsWindow* w, const QString& prefix)
    {
        return wait_until([&] { return status_of(w) && status_of(w)->text().startsWith(prefix); });
    }

    // The CA comes before the two servers that take their certificates from it, and the
    // application comes after them, so it is destroyed while they are still running.
    TestCa ca;
    TlsServer api{ca, {"api.discogs.com"}};
    TlsServer images{ca, {"i.discogs.com"}};
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    TestApp t;
    // Borrowed from `t`, which owns the application; valid once SetUp has run.
    VinylApp* app = nullptr;
};

// Every tracklist line lies inside the view, one after the other, each as tall as a
// wrapped label of the title font needs at the title's width (6 pixels above and below
// the text), and the view as tall as its lines.
::testing::AssertionResult tracklist_shows_every_line(const TracklistView& view)
{
    // This label is never shown. It wraps the same text in the same font and margins, and so tells
    // independently of the view how tall each title has to be.
    QLabel probe;
    probe.setFont(ui_font(11));
    probe.setWordWrap(true);
    probe.setContentsMargins(0, 6, 0, 6);
    int bottom = 0;
    for (int i = 0; i < static_cast<int>(view.lines().size()); ++i) {
        const QRect line = view.line_rect(i);
        const QRect title = view.title_rect(i);
        probe.setText(view.lines()[static_cast<std::size_t>(i)].title);
        // The needed height includes the 12 pixels of margin, and is taken at the width the view
        // really gave this title.
        const int needed = probe.heightForWidth(title.width());
        if (line.height() < needed || title.height() < needed)
            return ::testing::AssertionFailure() << "line " << i << " is " << line.height() << " px tall at "
                                                 << title.width() << " px; its title needs " << needed;
        // `bottom` is the first row free after the line before. Checking each line against it
        // catches lines that overlap or are out of order as well as lines outside the view.
        if (line.top() < bottom || !view.rect().contains(line))
            return ::testing::AssertionFailure() << "line " << i << " overlaps another or leaves the view";
        // QRect::bottom() is top + height - 1: a line at 2 that is 30 tall has its bottom at 31,
        // so the next may start at 32.
        bottom = line.bottom() + 1;
    }
    if (view.height() < view.heightForWidth(view.width()))
        return ::testing::AssertionFailure() << "the view is shorter than its lines";
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(DetailsTest, UnlinkedTrackShowsItsOwnDataAndTheThreeDiscogsButtonsSayWhy)
{
    EXPECT_EQ(open(999), nullptr);  // no such track
    const auto id = add_track("Night <i>Drive</i>", 128.0, "A1", "crate 9");
    TrackDetailsWindow* w = open(id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Track & Album Details · Night <i>Drive</i>"));
    EXPECT_EQ(w->size(), QSize(880, 740));
    EXPECT_EQ(w->minimumSize(), QSize(650, 500));
    EXPECT_EQ(w->findChild<LocalizedLabel*>("details_title")->text(), "Night <i>Drive</i>");
    EXPECT_EQ(w->findChild<LocalizedLabel*>("details_album")->text(), QString::fromUtf8("—"));
    EXPECT_EQ(fields(w), (QStringList{"BPM=128", QString::fromUtf8("GENRE=—"), "POSITION=A1",
                                      QString::fromUtf8("RPM=—"), QString::fromUtf8("ALBUM=—"), "ARTIST=Artist",
                                      QString::fromUtf8("KEY=—"), QString::fromUtf8("LOCATION=—")}));
    EXPECT_EQ(w->findChild<LocalizedLabel*>("details_note")->text(), "crate 9");
    EXPECT_NE(w->findChild<LocalizedLabel*>("details_not_linked"), nullptr);
    EXPECT_EQ(cover_of(w)->text(), "Cover unavailable");

    press(control(w, "details_refresh"));
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].title, "Discogs release not linked");
    EXPECT_EQ(t.dialogs->calls[0].owner, w);
    press(control(w, "details_open"));
    EXPECT_TRUE(opener->opened.empty());

    // A megabyte-long value shows its first 10,000 characters and "…"; the store keeps it whole.
    Track huge;
    huge.artist = QString(1 << 20, 'M');
    huge.title = "Huge";
    const auto huge_id = app->services().collection().tracks().insert(huge);
    TrackDetailsWindow* big = open(huge_id);
    const QString artist = big->findChild<LocalizedLabel*>("details_artist")->text();
    EXPECT_EQ(artist.size(), 10001);
    EXPECT_TRUE(artist.endsWith(QString::fromUtf8("…")));
    EXPECT_TRUE(fields(big)[5].startsWith("ARTIST=MMMM"));
    EXPECT_EQ(app->services().collection().tracks().track(huge_id)->artist.size(), 1 << 20);

    // Hungarian captions are translated, then upper-cased.
    app->services().translator().set_language("hu");
    TrackDetailsWindow* hu = open(add_track("Other", std::nullopt));
    EXPECT_TRUE(fields(hu).contains(QString::fromUtf8("BPM=—")));
    EXPECT_TRUE(fields(hu).contains(QString::fromUtf8("MŰFAJ=—"))) << fields(hu).join(" | ").toStdString();
}

TEST_F(DetailsTest, TheKeyShowsInTheChosenNotationAndLanguageAfterTheOtherFields)
{
    const auto keyed = add_track("Keyed", 124.0);
    ASSERT_TRUE(app->services().collection().tracks().set_key(keyed, 10));  // F# minor, 11A, 4m
    const auto plain = add_track("Plain", 124.0);
    auto shown_key = [&](std::int64_t id) {
        TrackDetailsWindow* w = open(id);
        const QStringList all = fields(w);
        w->close();
        process_events();
        return all.size() == 8 ? all[6] : all.join(" | ");
    };
    auto choose = [&](musical_key::Notation notation) {
        DisplayPreferences display = app->services().translator().display();
        display.key_notation = notation;
        app->services().translator().set_display(display);
    };
    const struct {
        const char* language;
        musical_key::Notation notation;
        const char* keyed;
        const char* plain;
    } cases[] = {
        {"en", musical_key::Notation::Classical, "KEY=F# minor", "KEY=—"},
        {"en", musical_key::Notation::Wheel, "KEY=11A", "KEY=—"},
        {"hu", musical_key::Notation::OpenKey, "HANGNEM=4m", "HANGNEM=—"},
        {"hu", musical_key::Notation::Classical, "HANGNEM=fisz-moll", "HANGNEM=—"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyed);
        app->services().translator().set_language(c.language);
        choose(c.notation);
        EXPECT_EQ(shown_key(keyed), QString::fromUtf8(c.keyed));
        EXPECT_EQ(shown_key(plain), QString::fromUtf8(c.plain));
    }
}

TEST_F(DetailsTest, TheLocationFollowsTheKeyAsStoredOrCut)
{
    auto tracks = app->services().collection().tracks();
    const auto id = add_track("Placed", 124.0);
    ASSERT_FALSE(tracks.set_record_location(id, "Shelf B / 3").empty());
    TrackDetailsWindow* w = open(id);
    ASSERT_EQ(fields(w).size(), 8);
    EXPECT_EQ(fields(w)[7], "LOCATION=Shelf B / 3");
    w->close();
    process_events();

    // A megabyte-long location shows its first 10,000 characters and "…".
    tracks.set_record_location(id, QString(1 << 20, 'L'));
    app->services().translator().set_language("hu");
    TrackDetailsWindow* big = open(id);
    ASSERT_EQ(fields(big).size(), 8);
    const QString shown = fields(big)[7];
    EXPECT_TRUE(shown.startsWith("HELY=LLLL"));
    EXPECT_EQ(shown.size(), QString("HELY=").size() + 10001);
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8("…")));
}

TEST_F(DetailsTest, LinkedReleaseShowsItsFieldsAndTracklistWithThisTrackHighlighted)
{
    const auto id = add_track("First", 127.5, "a1");
    app->services().collection().tracks().link_release(id, {42, RELEASE});
    TrackDetailsWindow* w = open(id);
    ASSERT_NE(w, nullptr);
    const QStringList all = fields(w);
    const QStringList release = all.mid(8);
    EXPECT_EQ(all.first(), "BPM=127.5");
    EXPECT_EQ(release, (QStringList{"RELEASE ID=42", "YEAR=0", "COUNTRY=HU", "RELEASED=1999-01-02",
                                    QString::fromUtf8("LABEL / CATALOG NUMBER=Label (LB 1), Other (—)"),
                                    QString::fromUtf8("FORMAT=2 × Vinyl LP, Album; 1 × CD "), "GENRES=Electronic, Pop",
                                    "STYLES=House"}));
    EXPECT_EQ(tracklist_lines(w), (QStringList{QString::fromUtf8("— Side A "), "A1 <b>First</b> 4:05 *", "B1 Second "}));
    EXPECT_EQ(tracklist(w)->current_line(), 1);
    // Markup is shown as it is: the title is given the width of its tags too, on one line.
    w->show();
    process_events();
    EXPECT_GE(tracklist(w)->title_rect(1).width(), QFontMetrics(ui_font(11)).horizontalAdvance("<b>First</b>"));
    EXPECT_EQ(tracklist(w)->line_rect(1).height(), tracklist(w)->line_rect(2).height());
    // Screen readers are given the whole list.
    EXPECT_EQ(tracklist(w)->accessibleName(), "Album Tracklist");
    EXPECT_EQ(tracklist(w)->accessibleDescription(),
              QString::fromUtf8("— Side A\nA1 <b>First</b> 4:05\nB1 Second"));

    press(control(w, "details_open"));
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"https://www.discogs.com/release/42"}));

    // A stored text that is not a JSON object shows as not linked; the ID still counts.
    db().exec("UPDATE discogs_track_metadata SET release_json = 'not json'");
    TrackDetailsWindow* broken = open(id);
    EXPECT_NE(broken->findChild<LocalizedLabel*>("details_not_linked"), nullptr);
    press(control(broken, "details_open"));
    EXPECT_EQ(opener->opened.size(), 2u);
    // The summary window opens only for a stored object.
    app->show_discogs_details(id);
    EXPECT_EQ(app->findChild<ReleaseSummaryWindow*>(), nullptr);
    app->services().collection().tracks().link_release(id, {42, RELEASE});
    app->show_discogs_details(id);
    auto* summary = app->findChild<ReleaseSummaryWindow*>();
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->windowTitle(), "Discogs Release Details");
    EXPECT_EQ(summary->size(), QSize(740, 570));
    auto* text = summary->findChild<QPlainTextEdit*>();
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->toPlainText().startsWith("DISCOGS RELEASE INFORMATION\nRelease ID: 42"));

    // In Hungarian every caption is Hungarian; the values stay as stored.
    app->services().translator().set_language("hu");
    TrackDetailsWindow* hu = open(id);
    QStringList captions;
    for (const QString& field : fields(hu))
        captions << field.section('=', 0, 0);
    EXPECT_EQ(captions, (QStringList{"BPM", QString::fromUtf8("MŰFAJ"), QString::fromUtf8("POZÍCIÓ"), "RPM", "ALBUM",
                                     QString::fromUtf8("ELŐADÓ"), "HANGNEM", "HELY", QString::fromUtf8("KIADÁSAZONOSÍTÓ"),
                                     QString::fromUtf8("ÉV"), QString::fromUtf8("ORSZÁG"),
                                     QString::fromUtf8("MEGJELENÉS"), QString::fromUtf8("KIADÓ / KATALÓGUSSZÁM"),
                                     QString::fromUtf8("FORMÁTUM"), QString::fromUtf8("MŰFAJOK"),
                                     QString::fromUtf8("STÍLUSOK")}));
}

TEST_F(DetailsTest, ALongStoredReleaseShowsEveryTracklistLineInOrderAtItsFullHeight)
{
    // About 100 KB: 400 tracks under 50 side headings, a long note, a list of images.
    const nlohmann::ordered_json release = generated_release::release(400, 100000);
    const auto id = add_track("Mine", 124.0, generated_release::position(217).c_str());
    app->services().collection().tracks().link_release(id, {release["id"].get<std::int64_t>(), release_json(release)});
    TrackDetailsWindow* w = open(id);
    ASSERT_NE(w, nullptr);
    QStringList expected, shown, current;
    for (const auto& entry : release["tracklist"])
        expected << QString::fromStdString(entry.value("position", "").empty() ? "—" : entry.value("position", "")) +
                        " " + QString::fromStdString(entry["title"].get<std::string>());
    for (const QString& line : tracklist_lines(w, false)) {
        const bool highlighted = line.endsWith(" *");
        shown << (highlighted ? line.chopped(2) : line);
        if (highlighted)
            current << shown.back();
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(current, QStringList{QString::fromStdString(generated_release::position(217) + " " +
                                                          generated_release::title(217))});
    w->show();
    process_events();
    EXPECT_TRUE(wrapped_labels_show_every_line(body_of(w)));
    EXPECT_TRUE(tracklist_shows_every_line(*tracklist(w)));
    // The body reaches down to the last line.
    const TracklistView* view = tracklist(w);
    const QRect last = view->line_rect(static_cast<int>(view->lines().size()) - 1);
    EXPECT_LE(view->mapTo(body_of(w), last.bottomLeft()).y(), body_of(w)->height());
}

// A stored copy of eight megabytes holding one object of half a million members (an
// answer the reader once took minutes over, on the event thread) is unreadable: the
// window opens at once and shows the track as not linked; the summary does not open.
TEST_F(DetailsTest, StoredReleaseOfOneEndlesslyWideObjectShowsAsNotLinked)
{
    const auto id = add_track("First", 120.0);
    app->services().collection().tracks().link_release(id, {42, wide_json_object(DISCOGS_MAX_BYTES)});
    TrackDetailsWindow* w = open(id);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w->findChild<LocalizedLabel*>("details_not_linked"), nullptr);
    EXPECT_EQ(fields(w).size(), 8);  // "Your Library" alone
    EXPECT_EQ(cover_of(w)->text(), "Cover unavailable");
    press(control(w, "details_open"));
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"https://www.discogs.com/release/42"}));
    app->show_discogs_details(id);
    EXPECT_EQ(app->findChild<ReleaseSummaryWindow*>(), nullptr);
}

namespace {

// `length` characters of prose, ending in "LASTWORD".
QString note_of(int length)
{
    // One copy more than the division gives is always enough text to cut from. The words are cut
    // to length - 9 and " LASTWORD" adds nine, so 609 is 600 characters of prose and the ending.
    // The length must be at least nine.
    const QString words = "crate nine, warm-up set; plays well after the break and before midnight. ";
    return words.repeated(length / words.size() + 1).left(length - 9) + " LASTWORD";
}

}  // namespace

TEST_F(DetailsTest, LongNoteAndValuesShowTheirLastLineAtEveryWindowWidth)
{
    const QString long_value = QString("Very long value ").repeated(25) + "END";
    for (const int length : {609, 9999, 100000}) {
        SCOPED_TRACE(length);
        Track track;
        track.artist = "Artist";
        track.title = long_value;
        track.album = long_value;
        track.genre = long_value;
        track.notes = note_of(length);
        const auto id = app->services().collection().tracks().insert(track);
        app->services().collection().tracks().link_release(id, {42, RELEASE});
        TrackDetailsWindow* w = open(id);
        ASSERT_NE(w, nullptr);
        w->show();
        auto* note = w->findChild<LocalizedLabel*>("details_note");
        EXPECT_TRUE(note->text().endsWith(length < 10000 ? QString("LASTWORD") : QString::fromUtf8("…")));
        for (const int width : {880, 650, 1500}) {
            SCOPED_TRACE(width);
            w->resize(width, 740);
            process_events();
            EXPECT_TRUE(wrapped_labels_show_every_line(w));
            // The note's last line lies inside the scrolled contents.
            EXPECT_LE(note->mapTo(body_of(w), QPoint(0, note->height())).y(), body_of(w)->height());
        }
        w->close();
        process_events();
    }
}

TEST_F(DetailsTest, TracklistLinesAreEquallyTallAndEquallySpaced)
{
    const char* const titles[] = {"Go", "A title of some forty characters or so",
                                  "A longer title that still fits on one line (Club Mix)", "Tiny"};
    nlohmann::ordered_json release = {{"id", 42}, {"tracklist", nlohmann::ordered_json::array()}};
    auto& list = release["tracklist"];
    list.push_back({{"type_", "heading"}, {"position", ""}, {"title", "Side A"}});
    list.push_back({{"position", "A1"}, {"title", titles[0]}, {"duration", "4:05"}});
    list.push_back({{"position", "A2"}, {"title", titles[1]}, {"duration", "11:30"}});
    list.push_back({{"type_", "heading"}, {"position", ""}, {"title", "Side B"}});
    list.push_back({{"position", "B1"}, {"title", titles[2]}});
    list.push_back({{"position", "B2"}, {"title", titles[3]}, {"duration", "3:33"}});
    list.push_back({{"position", "B3"}, {"title", QString("Wraps ").repeated(30).toStdString()}});
    const auto id = add_track("A title of some forty characters or so", 120.0, "a2");
    app->services().collection().tracks().link_release(id, {42, release.dump()});
    TrackDetailsWindow* w = open(id);
    ASSERT_NE(w, nullptr);
    w->show();
    for (const int width : {880, 1500}) {
        SCOPED_TRACE(width);
        w->resize(width, 740);
        process_events();
        const TracklistView* view = tracklist(w);
        ASSERT_EQ(view->lines().size(), 7u);
        EXPECT_EQ(view->current_line(), 2);
        EXPECT_TRUE(tracklist_shows_every_line(*view));
        // Every one-line title gives the same line height, the highlighted line's too.
        const QFontMetrics metrics(ui_font(11));
        for (int i = 0; i + 1 < 7; ++i) {
            SCOPED_TRACE(i);
            ASSERT_LT(metrics.horizontalAdvance(view->lines()[static_cast<std::size_t>(i)].title),
                      view->title_rect(i).width());
            EXPECT_EQ(view->line_rect(i).height(), view->line_rect(0).height());
            EXPECT_EQ(view->line_rect(i + 1).top() - (view->line_rect(i).bottom() + 1), 4);  // 2 px below and 2 above
        }
        EXPECT_EQ(view->line_rect(0).top(), 2);
        // A title that wraps makes its line as tall as its lines need, no taller: as a
        // wrapped label of the title font with 6 pixels above and below its text.
        QLabel wrapped(view->lines().back().title);
        wrapped.setFont(ui_font(11));
        wrapped.setWordWrap(true);
        wrapped.setContentsMargins(0, 6, 0, 6);
        EXPECT_GT(view->line_rect(6).height(), view->line_rect(0).height());
        EXPECT_EQ(view->line_rect(6).height(), wrapped.heightForWidth(view->title_rect(6).width()));
        // The title takes the room the position and duration leave, up to 550 pixels.
        EXPECT_EQ(view->title_rect(6).width(), std::min(550, view->width() - 9 - view->title_rect(6).left()));
    }
}

TEST_F(DetailsTest, LinkingAsksThenStoresForThisTrackOnly)
{
    const auto id = add_track("First", 120.0);
    const auto other = add_track("Other", 121.0);
    app->services().collection().tracks().link_release(id, {1, R"({"id": 1, "title": "Old"})"});
    app->services().collection().tracks().link_release(other, {1, R"({"id": 1, "title": "Old"})"});
    api.respond("/releases/42", 200, RELEASE);
    TrackDetailsWindow* w = open(id);

    // Only spaces: the warning; cancelled: nothing.
    t.dialogs->text_answers = {QString("   "), std::nullopt};
    press(control(w, "details_link"));
    ASSERT_EQ(t.dialogs->calls.back().kind, Kind::Warning);
    EXPECT_EQ(t.dialogs->calls.back().text, "Use a numeric Discogs release ID or /release/ URL.");
    const auto calls = t.dialogs->calls.size();
    press(control(w, "details_link"));
    EXPECT_EQ(t.dialogs->calls.size(), calls + 1);  // the prompt alone

    // Declined: the status empties and nothing is stored.
    t.dialogs->text_answers = {QString("https://www.discogs.com/release/42-Album")};
    t.dialogs->yes_no_answers = {false};
    press(control(w, "details_link"));
    ASSERT_TRUE(wait_until([&] { return t.dialogs->calls.back().kind == Kind::YesNo; }));
    EXPECT_EQ(t.dialogs->calls.back().title, "Confirm Discogs release");
    EXPECT_EQ(t.dialogs->calls.back().icon, QuestionIcon::Question);
    EXPECT_EQ(t.dialogs->calls.back().default_answer, DefaultAnswer::No);
    EXPECT_EQ(t.dialogs->calls.back().text,
              QString::fromUtf8("Album · 0 · ID 42\n\nLink this release to the selected track? The track's artist, "
                                "title, album and BPM will not be changed."));
    EXPECT_EQ(status_of(w)->text(), "");
    EXPECT_EQ(app->services().collection().tracks().release(id)->release_id, 1);

    // Accepted: this track's row is replaced, the other keeps its copy.
    t.dialogs->text_answers = {QString("42")};
    t.dialogs->yes_no_answers = {true};
    press(control(w, "details_link"));
    ASSERT_TRUE(wait_status(w, "Discogs information linked"));
    EXPECT_EQ(app->services().collection().tracks().release(id)->release_id, 42);
    EXPECT_EQ(app->services().collection().tracks().release(other)->release_id, 1);
    EXPECT_EQ(db().execAndGet("SELECT COUNT(*) FROM discogs_track_metadata").getInt(), 2);
    EXPECT_EQ(app->services().collection().tracks().track(id)->title, "First");  // the track itself is untouched
    EXPECT_FALSE(fields(w).filter("RELEASE ID=42").isEmpty());

    // Failures land in the status line in red.
    api.respond("/releases/404", 404, "{}");
    api.respond("/releases/7", 200, R"({"title": "no id"})");
    for (const auto& [answer, text] : {std::pair{"404", "Discogs API error: HTTP Error 404: Not Found"},
                                       {"7", "Discogs API error: Invalid Discogs release response"}}) {
        t.dialogs->text_answers = {QString(answer)};
        press(control(w, "details_link"));
        ASSERT_TRUE(wait_status(w, "Discogs API error"));
        EXPECT_EQ(status_of(w)->text(), text);
        EXPECT_EQ(status_of(w)->palette().color(QPalette::WindowText), app->services().palette().RED);
    }
}

TEST_F(DetailsTest, OnlyTheNewestRefreshIsStoredAndAClosedWindowStoresNothing)
{
    const auto id = add_track("First", 120.0);
    app->services().collection().tracks().link_release(id, {42, R"({"id": 42, "title": "Stored"})"});
    // The first answer comes last: the server holds it until the second has been shown.
    std::promise<void> first_answer;
    const std::shared_future<void> may_answer = first_answer.get_future().share();
    struct Release {
        std::promise<void>& promise;
        ~Release()
        {
            try {
                promise.set_value();  // never leave the server waiting
            } catch (const std::future_error&) {
            }
        }
    } release_at_end{first_answer};
    std::atomic<int> served{0};
    api.on_get("/releases/42", [&served, may_answer](const httplib::Request&, httplib::Response& response) {
        const int n = ++served;
        if (n == 1)
            may_answer.wait();
        response.set_content(n == 1 ? R"({"id": 42, "title": "First answer"})" : R"({"id": 42, "title": "Second answer"})",
                             "application/json");
    });
    TrackDetailsWindow* w = open(id);
    press(control(w, "details_refresh"));
    ASSERT_TRUE(wait_until([&] { return served.load() == 1; }));
    press(control(w, "details_refresh"));
    ASSERT_TRUE(wait_status(w, "Discogs information updated."));
    const QString shown = status_of(w)->text();
    first_answer.set_value();
    ASSERT_TRUE(wait_for_jobs(*app));  // both fetches have ended and their outcomes were delivered
    EXPECT_NE(app->services().collection().tracks().release(id)->release_json.find("Second answer"), std::string::npos);
    EXPECT_EQ(status_of(w)->text(), shown);

    // No token: the box, no prompt, no request.
    app->services().discogs().token()->set("");
    t.dialogs->calls.clear();
    press(control(w, "details_refresh"));
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].title, "Discogs token required");
    app->services().discogs().token()->set("tok");

    // Closed during the fetch: nothing is stored.
    api.respond("/releases/42", 200, R"({"id": 42, "title": "After close"})");
    api.stall("/releases/42");
    press(control(w, "details_refresh"));
    ASSERT_TRUE(wait_until([&] { return api.request_count() >= 3; }));
    w->close();
    process_events();
    api.release_stalled();
    ASSERT_TRUE(wait_for_jobs(*app));
    EXPECT_EQ(app->services().collection().tracks().release(id)->release_json.find("After close"), std::string::npos);
}

TEST_F(DetailsTest, EditClosesTheWindowAndOpensTheFormAndTheWheelScrollsTheBody)
{
    const auto id = add_track("First", 120.0);
    nlohmann::ordered_json release = {{"id", 42}, {"tracklist", nlohmann::ordered_json::array()}};
    for (int i = 0; i < 60; ++i)
        release["tracklist"].push_back({{"position", "A" + std::to_string(i)}, {"title", "Track"}});
    app->services().collection().tracks().link_release(id, {42, release.dump()});
    TrackDetailsWindow* w = open(id);
    w->show();
    process_events();
    QScrollBar* bar = canvas_of(w)->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200);
    QWidget* inside = tracklist(w);
    QWheelEvent event(QPointF(2, 2), inside->mapToGlobal(QPointF(2, 2)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(inside, &event);
    EXPECT_EQ(bar->value(), 48);

    QPointer<TrackDetailsWindow> guard(w);
    press(control(w, "details_edit"));
    EXPECT_TRUE(guard.isNull());
    ASSERT_NE(app->page<TrackFormPage>(), nullptr);
    EXPECT_EQ(app->states().track_form.edit_id, id);
}

TEST_F(DetailsTest, CoverComesFromTheImageHostAndTwoWindowsShareOneDownload)
{
    if (!covers_available())
        GTEST_SKIP() << "built without libvips: covers are off";
    QImage source(600, 600, QImage::Format_RGB32);
    source.fill(QColor("#336699"));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    source.save(&buffer, "JPEG");
    images.respond("/cover.jpg", 200, jpeg.toStdString(), "image/jpeg");
    const auto id = add_track("First", 120.0);
    app->services().collection().tracks().link_release(
        id, {42, R"({"id": 42, "images": [{"type": "primary", "uri150": "https://i.discogs.com/cover.jpg"}]})"});
    TrackDetailsWindow* a = open(id);
    TrackDetailsWindow* b = open(id);
    ASSERT_TRUE(wait_until([&] { return !cover_of(a)->pixmap().isNull() && !cover_of(b)->pixmap().isNull(); }));
    EXPECT_EQ(images.request_count(), 1u);
    EXPECT_EQ(cover_of(a)->pixmap().width(), 142);
    EXPECT_EQ(cover_of(a)->text(), "");
    EXPECT_TRUE(std::filesystem::exists(app->services().paths().COVER_DIR / "42.jpg"));
}
