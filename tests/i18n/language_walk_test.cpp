// The language walk: the whole application is driven through its pages, windows,
// dialogs and statuses, once in English and once in Hungarian, with the suite's stand-ins
// (a loopback Discogs API and image host, a loopback update site, virtual audio devices,
// scripted dialogs). Every visible text is collected. The English walk's words form the
// English vocabulary; the Hungarian walk fails on any text holding a vocabulary word
// that is neither a Hungarian word of the translation table nor on the allow-list
// below. The English walk fails on accented Hungarian letters and on words that only
// the Hungarian table knows.
//
// The collection the walk shows is made of made-up words (ZORVIK_*, below) so that user
// data never reads as an English word; line-edit values (what the user typed or
// imported) and the details window's field values are data and not collected.

#include "analysis/analysis_run.h"
#include "analysis/audio_input.h"
#include "analysis/bpm_engine.h"
#include "analysis/musical_key.h"
#include "app/action_button.h"
#include "app/collection_import.h"
#include "pages/add_vinyl/collection_rows_model.h"
#include "app/i18n/localized_label.h"
#include "app/i18n/ui_text.h"
#include "app/tap_button.h"
#include "app/update_controller.h"
#include "pages/add_vinyl/add_vinyl_page.h"
#include "pages/add_vinyl/collection_window.h"
#include "pages/add_vinyl/pressing_dialog.h"
#include "pages/analyzer/analyzer_page.h"
#include "pages/crates/crate_chooser.h"
#include "pages/crates/crates_page.h"
#include "pages/library/library_model.h"
#include "pages/library/library_page.h"
#include "pages/settings/settings_page.h"
#include "pages/track_form/track_form_page.h"
#include "support/discogs_collection_fixture.h"
#include "support/jumping_clock.h"
#include "support/tap_clock.h"
#include "support/test_app.h"
#include "support/tls_server.h"
#include "support/virtual_audio.h"
#include "updates/update_manifest.h"
#include "updates/update_support.h"

#include "analysis/signals.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <map>
#include <set>

namespace {

// ---- What may stay English in Hungarian (lower case). Each entry says why.
const std::map<QString, const char*> ALLOWED_WORDS = {
    {"morvel", "the product's name"},
    {"vinyl", "part of the product's name \"Vinyl Library\", kept in Hungarian"},
    {"library", "part of the product's name \"Vinyl Library\", kept in Hungarian"},
    {"discogs", "the service's name"},
    {"bpm", "unit"},
    {"rpm", "unit"},
    {"db", "unit (decibel)"},
    {"hz", "unit"},
    {"ch", "channel count after a device name, as the device list prints it"},
    {"lp", "record format"},
    {"essentia", "the library's name"},
    {"original", "the built-in estimator's name, a name in both languages"},
    {"auto", "the input choice \"Auto\", a name in both languages"},
    {"remix", "the title filter \"Remix\" maps to itself"},
    {"online", "\"Online BPM\" maps to itself"},
    {"dj", "DJ mode, the trade's word in Hungarian too"},
    {"url", "the address form, used in Hungarian too"},
    {"qr", "the code's name (QR-kód), the same in Hungarian"},
    {"id", "release ID, used in Hungarian too"},
    {"http", "the protocol's name before a status code (\"HTTP 500\")"},
    {"sqlite", "the file type's name"},
    {"macos", "the system's name"},
    {"internet", "the same word in Hungarian"},
    {"offline", "used in Hungarian too"},
    {"enter", "a key's name, as printed on the keyboard"},
    {"tab", "a key's name, as printed on the keyboard"},
    {"getsongbpm", "a service's name in the analyzer's help"},
    {"com", "part of the address discogs.com"},
    {"settings", "part of the address discogs.com/settings/developers"},
    {"developers", "part of the address discogs.com/settings/developers"},
    {"generate", "\"Generate token\", the Discogs site's own button, named as the user sees it there"},
    {"token", "\"token\" is used in Hungarian too (Discogs-token)"},
    {"tmp", "a folder name of the test's home in a shown file path"},
    {"traktor", "a device name of the virtual audio stand-in"},
    {"mono", "a device name of the virtual audio stand-in"},
    {"test", "a device name of the virtual audio stand-in"},
    {"mic", "a device name of the virtual audio stand-in"},
};

// Whole texts that stay English in both languages on purpose.
const std::map<QString, const char*> ALLOWED_TEXTS = {
    {"Select Discogs pressing", "the pressing chooser's title is not translated"},
    {"Discogs Release Details", "the release summary window's title is not translated"},
    {"SQLite database", "file type labels are not translated"},
    {"All files", "file type labels are not translated"},
    {"file is not a database", "SQLite's own error text, shown verbatim after the translated first line"},
    {"Downloaded update checksum does not match",
     "the installer's own failure text, shown verbatim after the translated first line"},
    {"Choose a different file from the active database.", "the export's same-file error is not translated"},
    {"This is already the active database.", "the import's active-database error is not translated"},
    {"Channel unavailable", "the analyzer's input errors before recording are not translated"},
    {"Input pair 31-32 is unavailable on this device. Choose Auto or an available pair.",
     "the analyzer's input errors before recording are not translated (the walk's pair)"},
    {"Delete Track", "the library's row menu entry is given as is, without translation"},
    {"Discogs Details", "the library's row menu entry is given as is, without translation"},
    {"House", "genre names are shown untranslated in the genre list"},
    {"Unknown / Other", "the genre list shows its entries untranslated, this one among them"},
    {"Enter your personal Discogs token:", "the token prompt's first line is English in every language"},
    {"Token saved for this session only.", "the token prompt's confirmation is English in every language"},
    {"Missing Information", "Add Vinyl's message boxes take their texts as they are"},
    {"Artist is required.", "Add Vinyl's message boxes take their texts as they are"},
    {"Enter a release ID, URL or catalog number.", "Add Vinyl's message boxes take their texts as they are"},
};

// Phrases that stay English inside Hungarian texts; their words are not looked at.
const std::map<QString, const char*> ALLOWED_PHRASES = {
    {"Open Key", "the key notation's name, the same in both languages"},
    {"Catalog#, Artist, Title, Label, Format, Released, release_id, Position, Track Title, BPM, Key, RPM, Location, "
     "Genre, Note, Crates",
     "the CSV export's column names, written in English in every language (the first seven as Discogs names them)"},
    {"A minor", "a key as the CSV file writes it, the same in every language"},
    {"F# major", "a key as the CSV file writes it, the same in every language"},
};

// Line endings that stay English: an audio library's own error text after our translated lead-in.
const QStringList ALLOWED_SUFFIXES = {": Device unavailable"};

// Line beginnings that stay English: the release summary's captions are not translated.
const QStringList ALLOWED_PREFIXES = {
    "DISCOGS RELEASE INFORMATION", "Release ID:", "Title:", "Artist(s):", "Year:", "Released:", "Country:",
    "Label / catalog number:", "Format:", "Genres:", "Styles:", "Barcode / matrix / identifiers:", "Master ID:",
    "URL:", "Notes:"};

// A key written in any notation ("8b", "1d", "bbm") is notation, the same in both languages.
bool names_a_key(const QString& word)
{
    return musical_key::parse(word.toStdString()).has_value();
}

// Texts come here as single trimmed lines and are compared with case. A prefix or suffix excuses
// the whole line: "Year: 1994" passes through "Year:", and so would anything else after that
// caption. Keep the entries narrow, since each takes a line out of the Hungarian check completely.
bool allowed_text(const QString& text)
{
    return ALLOWED_TEXTS.count(text) ||
           std::any_of(ALLOWED_PREFIXES.begin(), ALLOWED_PREFIXES.end(),
                       [&](const QString& prefix) { return text.startsWith(prefix); }) ||
           std::any_of(ALLOWED_SUFFIXES.begin(), ALLOWED_SUFFIXES.end(),
                       [&](const QString& suffix) { return text.endsWith(suffix); });
}

// Made-up words of the walk's collection: data, never interface text.
const QStringList DATA_WORDS = {"zorvik", "quell", "blarnok", "vexa", "drun", "mirtof", "zalu", "krumple", "zembla",
                                "zq", "zorlo"};

// The names are made-up words that DATA_WORDS lists; a new one has to be added there too, or it
// may be reported as English. The two tracks become the two rows whose tempo the walk fills in
// before saving, and the image addresses are paths that walk() serves.
const char* const RELEASE = R"({"id": 7100, "title": "Blarnok", "year": 1994, "country": "Zembla",
  "released": "1994-03-01", "artists": [{"name": "Zorvik Quell"}],
  "labels": [{"name": "Krumple", "catno": "ZQ 7"}],
  "formats": [{"qty": "1", "name": "Vinyl", "descriptions": ["12\"", "45 RPM"]}],
  "genres": ["Electronic"], "styles": ["House"],
  "tracklist": [{"position": "A1", "title": "Vexa Drun", "duration": "5:01"},
                {"position": "B1", "title": "Mirtof Zalu", "duration": "6:12"}],
  "images": [{"type": "primary", "uri": "https://i.discogs.com/walk/cover.jpg",
              "uri150": "https://i.discogs.com/walk/cover150.jpg", "width": 60, "height": 60}],
  "notes": "Zorlo"})";

// Two pressings with the same catalogue number, told apart by year and format, so that there is
// something to choose between. The walk waits for the chooser after the search and would time out
// without it.
const char* const SEARCH = R"({"results": [
  {"id": 7100, "catno": "ZQ 7", "year": "1994", "country": "Zembla", "title": "Zorvik Quell - Blarnok",
   "label": ["Krumple"], "format": ["Vinyl", "12\"", "45 RPM"]},
  {"id": 7101, "catno": "ZQ 7", "year": "1995", "country": "Zembla", "title": "Zorvik Quell - Blarnok",
   "label": ["Krumple"], "format": ["Vinyl", "LP"]}]})";

// One non-empty line of a visible text. The same line is stored again for every step and widget
// that shows it; the tests keep distinct texts in sets, so the repeats only cost memory.
struct Found {
    QString text;
    QString where;  // step, class and object name
};

// Markup has to go before the words are split, or tag and style names would count as English
// words. A line break in the markup comes out as a newline, which add() then splits at.
QString plain(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

// Collects the texts of one walk. Widgets are read on the spot by collect(), while dialogs are
// only recorded as they are asked for and are read at the end by dialogs(). The step name ties the
// two together, so every action that may raise a dialog needs the right step set beforehand. The
// scripted dialogs are held by reference and have to outlive the walker.
class Walker {
public:
    std::vector<Found> found;
    QString step;
    // Stored values shown inside interface texts (a collection's artists and titles in
    // the import window's lines): cut out before the text is looked at.
    std::vector<QString> data_texts;

    explicit Walker(const ScriptedDialogs& dialogs) : dialogs_(dialogs) {}

    // The step that starts now: dialogs asked for from here on are found at it.
    void at(const QString& name)
    {
        // Has to come before the step changes: dialogs asked for since the last call belong to the
        // old step. In the other order they would be reported at a step that did not raise them.
        note_dialog_steps();
        step = name;
    }

    void add(const QString& text, const QObject* where, const char* what)
    {
        QString shown = plain(text);
        // The stored text is replaced by a sign and not by nothing, so the words on either side
        // stay apart; words_of() splits at the sign. With "Blue Note" as data, "Importing Blue
        // Note now" becomes "Importing … now". This runs before the split into lines and on the
        // plain text, so the data must be given without markup.
        for (const QString& data : data_texts)
            shown.replace(data, QStringLiteral("…"));
        // Each line on its own: a message's English error line is found beside its
        // translated first line.
        for (const QString& line : shown.split(QLatin1Char('\n'))) {
            const QString t = line.trimmed();
            if (!t.isEmpty())
                found.push_back({t, QStringLiteral("%1 / %2#%3 %4")
                                        .arg(step, where->metaObject()->className(), where->objectName(), what)});
        }
    }

    // Every visible window and what it shows.
    void collect(const QString& name)
    {
        // Naming the step first also files the dialogs raised by the actions before this call
        // under the previous step.
        at(name);
        // Open menus, choosers and help windows are top-level widgets too, even when they have a
        // parent. Such a window may be read twice, on its own and among its parent's descendants,
        // which does no harm to the sets the tests build.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                widget_tree(window);
    }

    // Every dialog asked for during the walk, found at the step that asked for it.
    void dialogs()
    {
        // The last calls may have come after the last at(), so the step list is filled up first.
        // After this it has an entry for each call and can be indexed alongside the calls.
        note_dialog_steps();
        // add() takes the place from the step field, so the field is borrowed for each dialog's
        // own step and put back after the loop.
        const QString walked = step;
        for (std::size_t i = 0; i < dialogs_.calls.size(); ++i) {
            const auto& c = dialogs_.calls[i];
            // A dialog may have been asked for without an owner. The dummy object then supplies
            // the class and object name that add() reads.
            const QObject* owner = c.owner ? static_cast<QObject*>(c.owner) : static_cast<QObject*>(&dummy_);
            step = dialog_steps_[i] + " (dialog)";
            add(c.title, owner, "dialog title");
            if (c.kind != ScriptedDialogs::Kind::SaveFile)  // a save dialog's text is the proposed file name
                add(c.text, owner, "dialog text");
        }
        step = walked;
    }

private:
    void note_dialog_steps()
    {
        // Adds the current step once for each call not yet noted: with three calls and one noted
        // step, it is added twice. Nothing is noted when no dialog has come up since.
        while (dialog_steps_.size() < dialogs_.calls.size())
            dialog_steps_.push_back(step);
    }

    void widget_tree(QWidget* window)
    {
        if (window->isWindow())
            add(window->windowTitle(), window, "title");
        // findChildren goes through all levels but leaves out the window itself, which is put in
        // front so that its own tooltip and accessible texts are read as well.
        QList<QWidget*> all = window->findChildren<QWidget*>();
        all.prepend(window);
        for (QWidget* w : all) {
            // Asks for the hidden state between the widget and this window, not whether it is on
            // the screen right now. Widgets on a hidden page are left out, while one scrolled out
            // of view is still read.
            if (w != window && !w->isVisibleTo(window))
                continue;
            add(w->toolTip(), w, "tooltip");
            add(w->accessibleName(), w, "accessible name");
            add(w->accessibleDescription(), w, "accessible description");
            // The first matching type decides what is read, so a new kind of widget with painted
            // text needs its own branch here. Without one only its tooltip and accessible texts
            // are collected, and an untranslated caption would go unnoticed.
            if (auto* label = qobject_cast<QLabel*>(w)) {
                if (w->objectName() != "field_value")  // the details window's stored values
                    add(label->text(), w, "label");
            } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                add(button->text(), w, "button");
            } else if (auto* painted = dynamic_cast<PaintedActionButton*>(w)) {
                add(painted->caption(), w, "painted button");
            } else if (auto* tap = dynamic_cast<TapButton*>(w)) {
                add(tap->caption(), w, "tap button");
            } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                add(edit->placeholderText(), w, "placeholder");
            } else if (auto* text = qobject_cast<QTextEdit*>(w)) {
                add(text->placeholderText(), w, "placeholder");
                // An editable view holds what the user wrote and gives only its placeholder. A
                // read-only one, such as the help window's text, is interface text and is read in
                // full.
                if (text->isReadOnly())
                    add(text->toPlainText(), w, "text");
            } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
                add(text->placeholderText(), w, "placeholder");
                if (text->isReadOnly())
                    add(text->toPlainText(), w, "text");
            } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
                // Every entry is read, not just the chosen one, so the list need not be opened.
                for (int i = 0; i < combo->count(); ++i)
                    add(combo->itemText(i), w, "combo item");
            } else if (auto* menu = qobject_cast<QMenu*>(w)) {
                // Qt writes an ampersand that is to be shown as "&&" in an action's text. It is
                // turned back into one, so that the report shows the entry as the user sees it.
                for (const QAction* a : menu->actions())
                    add(QString(a->text()).replace("&&", "&"), w, "menu entry");
            } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
                // Cells are drawn by the view and are no widgets of their own, so their texts have
                // to come from the model.
                model(view);
            }
        }
    }

    void model(QAbstractItemView* view)
    {
        const QAbstractItemModel* m = view->model();
        if (!m)
            return;
        // A model without headers of its own answers with the column number, which words_of()
        // drops as a number.
        for (int c = 0; c < m->columnCount(); ++c)
            add(m->headerData(c, Qt::Horizontal).toString(), view, "header");
        // The collection's rows are the user's Discogs data but for their status.
        const bool collection = dynamic_cast<const CollectionRowsModel*>(m) != nullptr;
        // Fifty rows at most, and only the top level, as rowCount() is asked without a parent
        // index. Texts that show up only further down in a list are not seen by the walk.
        for (int r = 0; r < std::min(m->rowCount(), 50); ++r)
            for (int c = 0; c < m->columnCount(); ++c)
                if (!collection || c == CollectionRowsModel::Status)
                    add(m->data(m->index(r, c)).toString(), view, "cell");
    }

    const ScriptedDialogs& dialogs_;
    std::vector<QString> dialog_steps_;  // the step of each dialog call so far
    // Never shown; it has an empty object name and the class name QObject, which is how dialogs
    // without an owner appear in the report.
    QObject dummy_;
};

// Breaks a text into lower-case words at everything that is neither letter nor digit, then drops
// single characters, words with a digit and made-up data words. "Add 12 tracks (BPM-elemző)" gives
// add, tracks, bpm, elemző. Both vocabularies and both walks go through this one function, so a
// change to its rules applies to all sides alike.
QStringList words_of(const QString& text)
{
    QStringList out;
    QString word;
    auto flush = [&] {
        if (word.size() > 1)
            out << word.toLower();
        word.clear();
    };
    for (QChar c : text) {
        if (c.isLetterOrNumber())
            word += c;
        else
            flush();
    }
    // The loop only closes a word at a separator, so a word at the very end of the text needs this
    // extra call.
    flush();
    // Numbers, and made-up data words, are no language.
    QStringList kept;
    for (const QString& w : out) {
        // One digit is enough to drop the word, so "mp3" goes along with "124". The data words are
        // compared in lower case, which the list has to keep to.
        const bool digits = std::any_of(w.begin(), w.end(), [](QChar c) { return c.isDigit(); });
        if (!digits && !DATA_WORDS.contains(w))
            kept << w;
    }
    return kept;
}

// Every word of the Hungarian table's values, and of its (English) keys.
std::set<QString> hungarian_words()
{
    // The table's values are Hungarian and its keys English. A word both languages use, such as
    // "remix", therefore ends up in this set and in that of the keys.
    std::set<QString> out;
    for (const auto& [key, value] : i18n::hu_entries())
        for (const QString& w : words_of(value))
            out.insert(w);
    return out;
}

std::set<QString> english_key_words()
{
    std::set<QString> out;
    for (const auto& [key, value] : i18n::hu_entries())
        for (const QString& w : words_of(key))
            out.insert(w);
    // The revised English texts count as English too. Without their words, one that also occurs in
    // a Hungarian value would pass for Hungarian only, and the English test would report it.
    for (const auto& [key, value] : i18n::en_revisions())
        for (const QString& w : words_of(value))
            out.insert(w);
    return out;
}

std::vector<float> click_music(double seconds)
{
    return test_signals::click_track(120.0, seconds, 11025);
}

QByteArray cover_jpeg()
{
    // The size agrees with the width and height given in RELEASE.
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoded into memory, with the buffer writing straight into `bytes`, so the image server
    // needs no file.
    image.save(&buffer, "JPG");
    return bytes;
}

void press(QWidget* widget)
{
    // Callers pass the result of a lookup without checking it. A missing widget fails here and is
    // not clicked, but the assertion leaves only this helper and the walk carries on.
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
    process_events();
}

void close_windows(VinylApp& app)
{
    // The loop runs over a copy of the list, so windows may close during it. The events handled
    // afterwards let closed windows go before the next step is collected, where they would turn up
    // under the wrong name.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != &app && window->isVisible())
            window->close();
    process_events();
}

// The Discogs collection window through its states: the listing refused, listing,
// listed with a status of every kind, importing, paused, stopped and finished. The
// server holds the listing and one release wherever the window has to stand still.
void walk_collection_import(Walker& w, VinylApp& app, TlsServer& api)
{
    using Phase = CollectionImport::Phase;
    CollectionFixtureOptions options;
    options.releases = 4;
    options.username = "zorvik";
    const std::vector<std::string> ids = DiscogsCollectionFixture(options).release_ids();
    options.failing = {ids[1]};
    options.without_tracks = {ids[2]};
    options.listed_twice = ids[3];
    options.id_not_a_number = true;
    DiscogsCollectionFixture collection(options);

    // The fixture's artists, titles and labels are data (some of them English words,
    // some Hungarian), and are cut out of the window's lines.
    std::set<QString> data;
    for (const std::string& id : ids) {
        const nlohmann::ordered_json release = collection.release(id);
        data.insert(QString::fromStdString(release["title"].get<std::string>()).trimmed());
        for (const auto& artist : release["artists"]) {
            const QString name = QString::fromStdString(artist["name"].get<std::string>());
            data.insert(name);
            data.insert(QString(name).remove(QRegularExpression(" \\(\\d+\\)$")));
        }
        for (const auto& label : release["labels"])
            data.insert(QString::fromStdString(label["name"].get<std::string>()));
        for (const auto& entry : release["tracklist"])
            data.insert(QString::fromStdString(entry["title"].get<std::string>()).trimmed());
    }
    data.erase(QString());
    w.data_texts.assign(data.begin(), data.end());
    std::sort(w.data_texts.begin(), w.data_texts.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });

    CollectionImport& run = app.collection_import();
    app.services().discogs().token()->set("tok");
    api.respond("/oauth/identity", 401, R"({"message": "You must authenticate to access this resource."})");
    app.show_collection_import();
    process_events();
    CollectionWindow* window = app.collection_window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(wait_until([&] { return run.phase() == Phase::ListingFailed; }));
    process_events();
    w.collect("collection (listing refused)");

    collection.install(api);
    api.stall("/oauth/identity");
    press(window->findChild<QFrame*>("collection_reload"));
    EXPECT_EQ(run.phase(), Phase::Listing);
    w.collect("collection (listing)");
    api.release_stalled();
    EXPECT_TRUE(wait_until([&] { return run.phase() == Phase::Listed; }));
    process_events();
    w.collect("collection (listed)");

    const std::string first = "/releases/" + ids[0];
    api.stall(first);
    press(window->findChild<QFrame*>("collection_import"));
    EXPECT_TRUE(wait_until([&] {
        const auto requests = api.requests();
        return std::any_of(requests.begin(), requests.end(), [&](const RecordedRequest& r) { return r.path == first; });
    }));
    process_events();
    w.collect("collection (importing)");
    press(window->findChild<QFrame*>("collection_pause"));
    EXPECT_EQ(run.phase(), Phase::Paused);
    w.collect("collection (paused)");
    api.release_stalled();
    EXPECT_TRUE(wait_until([&] { return run.rows()[0].status == CollectionImport::RowStatus::Imported; }));
    press(window->findChild<QFrame*>("collection_stop"));
    EXPECT_EQ(run.phase(), Phase::Stopped);
    w.collect("collection (stopped)");
    press(window->findChild<QFrame*>("collection_import"));
    EXPECT_TRUE(wait_until([&] { return run.phase() == Phase::Finished; }));
    process_events();
    w.collect("collection (finished)");
    close_windows(app);
    w.data_texts.clear();
}

// One walk through the application in `language`.
std::vector<Found> walk(const QString& language)
{
    TestCa ca;
    TlsServer discogs(ca, {"api.discogs.com", "i.discogs.com"});
    TlsServer site(ca, {"updates.morvel.app", "www.updates.morvel.app"});
    TempDir folder;
    virtual_audio::Gate gate(folder.path() / "gate");

    discogs.on_get("/database/search", [](const httplib::Request& request, httplib::Response& response) {
        const bool nothing =
            request.get_param_value("catno") == "NOTHING" || request.get_param_value("barcode") == "00000000";
        response.set_content(nothing ? R"({"results": []})" : SEARCH, "application/json");
    });
    discogs.respond("/releases/7100", 200, RELEASE);
    discogs.respond("/releases/7101", 200, RELEASE);
    discogs.respond("/releases/404", 404, R"({"message": "Release not found."})");
    const QByteArray jpeg = cover_jpeg();
    discogs.respond("/walk/cover.jpg", 200, jpeg.toStdString(), "image/jpeg");
    discogs.respond("/walk/cover150.jpg", 200, jpeg.toStdString(), "image/jpeg");

    auto devices = virtual_audio::standard_devices(folder.path(), click_music(4.0));
    for (auto& d : devices) {
        d.pace = true;
        d.speed = 40;
        d.loop = true;
        d.gate = gate.file();
    }
    virtual_audio::install(virtual_audio::write_config(folder.path() / "asound.conf", devices));

    TestApp t;
    Walker w(*t.dialogs);
    TapClock tap_clock;
    t.env.tap_clock = tap_clock.function();
    t.env.collection_pace_waiter = std::make_shared<JumpingClock>();
    t.env.start_up_update_check = false;
    t.env.ca_bundle_path = ca.cert_file();
    t.env.connect_to = {{"api.discogs.com:443", discogs.address()},
                        {"i.discogs.com:443", discogs.address()},
                        {"updates.morvel.app:443", site.address()},
                        {"www.updates.morvel.app:443", site.address()}};
    t.env.url_opener = std::make_shared<RecordingOpener>();
    t.env.audio_backend = make_portaudio_backend(std::chrono::milliseconds(700), std::chrono::minutes(2));
    t.write_settings(QStringLiteral(R"({"language": "%1", "theme": "dark"})").arg(language).toStdString());
    VinylApp& app = t.start();
    ScriptedDialogs& d = *t.dialogs;
    EXPECT_EQ(app.services().language(), language);

    // ---- The library, empty.
    app.show_library();
    process_events();
    w.collect("library (empty)");

    // ---- Add Vinyl: the token prompt, searching, the pressing chooser, importing, errors.
    app.show_add_vinyl();
    process_events();
    auto* vinyl = app.page<AddVinylPage>();
    w.collect("add vinyl");
    vinyl->toggle_token_help();
    process_events();
    w.collect("add vinyl (token help)");
    vinyl->toggle_token_help();
    d.text_answers.push_back(QString("tok"));
    vinyl->findChild<QLineEdit*>("release_entry")->setText("ZQ 7");
    w.at("add vinyl (token prompt)");
    vinyl->fetch_discogs();
    w.collect("add vinyl (searching)");
    EXPECT_TRUE(wait_until([&] { return app.findChild<PressingDialog*>() != nullptr; }));
    process_events();
    w.collect("add vinyl (found releases, pressing chooser)");
    if (auto* pressing = app.findChild<PressingDialog*>())
        QTest::keyClick(pressing->findChild<QListWidget*>("pressing_list"), Qt::Key_Return);
    EXPECT_TRUE(wait_until([&] { return vinyl->findChild<QLineEdit*>("vinyl_artist")->text() == "Zorvik Quell"; }));
    process_events();
    w.collect("add vinyl (imported)");
    vinyl->findChildren<QLineEdit*>("vinyl_row_bpm").at(0)->setText("124");
    vinyl->findChildren<QLineEdit*>("vinyl_row_bpm").at(1)->setText("126");
    w.at("add vinyl (save album)");
    vinyl->save_vinyl();
    process_events();
    w.collect("library (after saving an album, saved confirmation)");
    close_windows(app);

    app.show_add_vinyl();
    process_events();
    vinyl = app.page<AddVinylPage>();
    // Errors: a release that is not there, a search without results, nothing typed.
    {
        vinyl->findChild<QLineEdit*>("release_entry")->setText("404");
        vinyl->fetch_discogs();
        const QString searching = vinyl->findChild<QLabel*>("discogs_status")->text();
        EXPECT_TRUE(wait_until([&] { return vinyl->findChild<QLabel*>("discogs_status")->text() != searching; }));
        w.collect("add vinyl (import failed)");
    }
    {
        vinyl->findChild<QLineEdit*>("release_entry")->setText("NOTHING");
        vinyl->fetch_discogs();
        const QString searching = vinyl->findChild<QLabel*>("discogs_status")->text();
        EXPECT_TRUE(wait_until([&] { return vinyl->findChild<QLabel*>("discogs_status")->text() != searching; }));
        w.collect("add vinyl (no results)");
    }
    // The barcode search: results to choose from, then none.
    {
        vinyl->findChild<QLineEdit*>("barcode_entry")->setText("4006381333931");
        vinyl->search_barcode();
        w.collect("add vinyl (barcode searching)");
        EXPECT_TRUE(wait_until([&] { return app.findChild<PressingDialog*>() != nullptr; }));
        process_events();
        w.collect("add vinyl (barcode results, pressing chooser)");
        close_windows(app);
        vinyl->findChild<QLineEdit*>("barcode_entry")->setText("00000000");
        vinyl->search_barcode();
        const QString searching = vinyl->findChild<QLabel*>("barcode_status")->text();
        EXPECT_TRUE(wait_until([&] { return vinyl->findChild<QLabel*>("barcode_status")->text() != searching; }));
        w.collect("add vinyl (barcode not found)");
    }
    w.at("add vinyl (nothing typed)");
    vinyl->findChild<QLineEdit*>("release_entry")->setText("");
    vinyl->findChild<QLineEdit*>("barcode_entry")->setText("12ab");
    vinyl->fetch_discogs();
    vinyl->search_barcode();
    vinyl->save_vinyl();
    process_events();

    // ---- The library with tracks: filters, the row menu.
    app.show_library();
    process_events();
    auto* library = app.page<LibraryPage>();
    w.collect("library");
    library->toggle_filters();
    process_events();
    w.collect("library (filters)");
    const std::int64_t id = library->findChild<LibraryModel*>("library_model")->track_id(0).value_or(0);
    library->show_context_menu(QPoint(100, 100), id);
    process_events();
    w.collect("library (row menu)");
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        menu->close();
    process_events();
    app.toggle_dj_mode();
    process_events();
    EXPECT_TRUE(app.dj_mode());
    w.collect("library (DJ mode)");
    app.toggle_dj_mode();
    process_events();

    // ---- The track form, new and edited; its checks.
    app.show_add();
    process_events();
    w.collect("add track");
    // Tapping the tempo, two presses in: no tempo yet.
    if (auto* tap = app.page<TrackFormPage>()->findChild<TapButton*>("tap_button")) {
        tap_clock.at(0);
        tap->press();
        tap_clock.at(500);
        tap->press();
        process_events();
        EXPECT_EQ(tap->tempo().presses(), 2u);
        w.collect("add track (tapping)");
    } else {
        ADD_FAILURE() << "the track form has no tap control";
    }

    app.edit_track(id);
    process_events();
    w.collect("edit track");

    // ---- The details window with its release and cover, the release summary.
    {
        app.show_track_details(id);
        process_events();
        EXPECT_TRUE(wait_for_jobs(app));
    }
    w.collect("details");
    app.show_discogs_details(id);
    process_events();
    w.collect("release summary");
    close_windows(app);

    // ---- The analyzer: idle with the meter, recording, a result, a failure, the choosers.
    app.show_analyzer();
    process_events();
    auto* analyzer = app.page<AnalyzerPage>();
    EXPECT_TRUE(wait_until([&] { return app.states().analyzer.detected_deck.has_value(); }));
    w.collect("analyzer (idle)");
    gate.close();  // holds the recording until the recording status is collected
    analyzer->start_audio_analysis();
    process_events();
    w.collect("analyzer (recording)");
    gate.open();
    EXPECT_TRUE(wait_until([&] { return !app.states().analyzer.analysis_busy; }));
    process_events();
    w.collect("analyzer (result)");
    analyzer->open_track_chooser();
    process_events();
    w.collect("track chooser");
    close_windows(app);
    analyzer->open_genre_selector();
    process_events();
    w.collect("genre selector");
    close_windows(app);
    AnalysisOutcome silent;
    silent.error = no_signal_message("1-2", 0.0);
    silent.no_signal = AnalysisOutcome::NoSignal{"1-2", no_signal_level_db(0.0)};
    analyzer->show_outcome(silent);
    w.collect("analyzer (silent input)");
    analyzer->meter_error("Device unavailable", app.services().meter_stop());
    w.collect("analyzer (meter failed)");
    // Recording refused before it starts: Essentia missing from this build, an input
    // pair the device lacks.
    EXPECT_FALSE(bpm_engine::advanced_engine_available()) << "the walk expects a build without Essentia";
    w.at("analyzer (Essentia unavailable)");
    app.states().analyzer.bpm_engine_choice = "Essentia";
    std::size_t asked = d.calls.size();
    analyzer->start_audio_analysis();
    EXPECT_EQ(d.calls.size(), asked + 1);
    app.states().analyzer.bpm_engine_choice = "Original";
    w.at("analyzer (input pair unavailable)");
    analyzer->analyzer_deck = "31-32";
    analyzer->start_audio_analysis();
    EXPECT_EQ(d.calls.size(), asked + 2);
    analyzer->analyzer_deck = "Auto";
    EXPECT_FALSE(app.states().analyzer.analysis_busy);

    // ---- Crates: a crate and a bag with a record, and the chooser.
    {
        CrateStore crates = app.services().collection().crates();
        const std::int64_t plain_crate = crates.create(QString::fromUtf8("Hétvégi láda"));
        const std::int64_t bag = crates.create(QString::fromUtf8("Szombati fellépés"));
        std::vector<std::int64_t> ids;
        SQLite::Statement first(*app.services().collection().connection_for_tests(),
                                "SELECT id FROM tracks ORDER BY id LIMIT 1");
        if (first.executeStep())
            ids.push_back(first.getColumn(0).getInt64());
        if (!ids.empty()) {
            crates.add_records_of_tracks(plain_crate, {ids.front()});
            crates.add_records_of_tracks(bag, {ids.front()});
        }
        crates.set_bag_date(bag, QDate(2027, 1, 9));
        // The crates' names are the user's own: neither language.
        w.data_texts.push_back(QString::fromUtf8("Szombati fellépés"));
        w.data_texts.push_back(QString::fromUtf8("Hétvégi láda"));
        app.show_crates();
        process_events();
        w.collect("crates");
        auto* crates_page = app.page<CratesPage>();
        EXPECT_NE(crates_page, nullptr);
        if (crates_page)
            crates_page->choose_crate(bag);
        process_events();
        w.collect("crates (bag)");
        auto* chooser = CrateChooser::open(app.services(), app, &app, ids);
        process_events();
        w.collect("add to crate");
        chooser->close();
        process_events();
    }

    // ---- Settings: update check states, export, import, reset.
    app.show_settings();
    process_events();
    w.collect("settings");
    site.respond("/morvel-updates/version.json", 200,
                 R"({"version": "1.0.3", "download_url": "https://updates.morvel.app/download"})");
    w.at("settings (checking for updates)");
    app.updates().check_updates(true);
    EXPECT_TRUE(wait_until([&] { return !app.updates().update_check_busy(); }));
    process_events();
    w.collect("settings (update offered)");
    app.updates().dismiss_update_toast();
    site.respond("/morvel-updates/version.json", 200,
                 R"({"version": "1.0.2", "download_url": "https://updates.morvel.app/download"})");
    app.updates().check_updates(true);
    EXPECT_TRUE(wait_until([&] { return !app.updates().update_check_busy(); }));
    process_events();
    w.collect("settings (up to date)");
    site.respond("/morvel-updates/version.json", 500, "down");
    app.updates().check_updates(true);
    EXPECT_TRUE(wait_until([&] { return !app.updates().update_check_busy(); }));
    process_events();
    w.collect("settings (update check failed)");
    app.updates().dismiss_update_toast();

    // A signed update on a packaged macOS build: downloading (held by the site), then a
    // package that fails its check. The installer is never started.
    {
        const SigningKey key;
        const AppEnvironment before = app.services().env();
        app.services().env_for_tests().public_update_key_b64 = key.public_key_b64();
        app.services().env_for_tests().is_macos = true;
        app.services().env_for_tests().is_packaged_app = true;
        app.services().env_for_tests().executable_path =
            make_installed_bundle(folder.path() / "Apps" / "Morvel Vinyl Library.app");
        site.respond("/pkg/1.0.3/update.zip", 200, "not the signed package", "application/zip");
        site.stall("/pkg/1.0.3/update.zip");
        app.updates().show_update_offer(signed_manifest(key, "https://updates.morvel.app/pkg/1.0.3/update.zip",
                                                        sha256_hex("the signed package")));
        process_events();
        w.collect("update offered (signed)");
        press(app.updates().update_toast()->findChild<QFrame*>("update_install"));
        EXPECT_TRUE(app.updates().install_busy());
        w.collect("update (downloading and verifying)");
        w.at("update (installation failed)");
        asked = d.calls.size();
        site.release_stalled();
        EXPECT_TRUE(wait_until([&] { return !app.updates().install_busy(); }));
        process_events();
        EXPECT_EQ(d.calls.size(), asked + 1);
        w.collect("update (installation failed)");
        app.services().env_for_tests() = before;
    }

    auto* settings = app.page<SettingsPage>();
    const auto live = t.data_dir() / "vinyl.db";
    w.at("settings (export)");
    d.file_answers.push_back(QString::fromStdString((t.home.path() / "zorlo.db").string()));
    settings->export_database();
    process_events();
    w.at("settings (export onto the active database)");
    d.file_answers.push_back(QString::fromStdString(live.string()));
    asked = d.calls.size();
    settings->export_database();
    process_events();
    EXPECT_EQ(d.calls.size(), asked + 2);  // the file dialog, the refusal
    w.at("settings (import of a file that is no database)");
    const auto junk = t.home.path() / "junk.db";
    { std::ofstream(junk) << "not a database"; }
    d.file_answers.push_back(QString::fromStdString(junk.string()));
    settings->import_database();
    process_events();
    w.at("settings (import of the active database)");
    d.file_answers.push_back(QString::fromStdString(live.string()));
    asked = d.calls.size();
    settings->import_database();
    process_events();
    EXPECT_EQ(d.calls.size(), asked + 2);
    w.at("settings (reset)");
    d.yes_no_answers = {true, true};
    settings->reset_database();
    process_events();
    w.collect("after reset");

    // ---- The help window of every page.
    for (const char* page : {"library", "add", "vinyl", "analyzer", "crates", "settings"}) {
        app.show_help(page);
        process_events();
        w.collect(QStringLiteral("help %1").arg(page));
        close_windows(app);
    }

    walk_collection_import(w, app, discogs);

    w.dialogs();
    close_windows(app);
    return w.found;
}

// Printed whether or not the test fails, with the count in the heading, so a clean run shows
// "(0)". The order comes from the set.
void print_sorted(const std::set<QString>& texts, const char* heading)
{
    std::cout << heading << " (" << texts.size() << ")\n";
    for (const QString& t : texts)
        std::cout << "  " << t.toStdString() << "\n";
}

const std::vector<Found>& english_walk()
{
    // A walk is long, so the English one is done once per process, by whichever test asks first,
    // and both tests read the same result. Each test can still be run alone.
    static const std::vector<Found> found = walk("en");
    return found;
}

}  // namespace

TEST(LanguageWalk, HungarianShowsNoEnglishOutsideTheAllowList)
{
    std::set<QString> vocabulary;
    for (const Found& f : english_walk())
        for (const QString& word : words_of(f.text))
            vocabulary.insert(word);
    ASSERT_GT(vocabulary.size(), 100u);  // the walk saw the interface
    const std::set<QString> hungarian = hungarian_words();

    std::set<QString> offending;
    std::ostringstream where;
    for (const Found& f : walk("hu")) {
        if (allowed_text(f.text))
            continue;
        QStringList english;
        QString text = f.text;
        for (const auto& [phrase, why] : ALLOWED_PHRASES)
            text.replace(phrase, QStringLiteral(" "));
        for (const QString& word : words_of(text))
            if (vocabulary.count(word) && !hungarian.count(word) && !ALLOWED_WORDS.count(word) && !names_a_key(word))
                english << word;
        if (english.isEmpty())
            continue;
        if (offending.insert(f.text).second)
            where << "  \"" << f.text.toStdString() << "\"  [" << english.join(", ").toStdString() << "]  at "
                  << f.where.toStdString() << "\n";
    }
    print_sorted(offending, "English texts in the Hungarian walk");
    EXPECT_TRUE(offending.empty()) << offending.size() << " English texts in Hungarian:\n" << where.str();
}

TEST(LanguageWalk, EnglishShowsNoHungarian)
{
    const std::set<QString> english = english_key_words();
    // Words in the Hungarian values that no English key or revised text contains. Shared words
    // such as "remix" drop out, so they raise no alarm in the English walk.
    std::set<QString> only_hungarian;
    for (const QString& word : hungarian_words())
        if (!english.count(word))
            only_hungarian.insert(word);
    // Catches Hungarian text that does not come from the table at all, where the word sets could
    // not recognise it.
    const QString accented = QString::fromUtf8("áéíóöőúüűÁÉÍÓÖŐÚÜŰ");

    std::set<QString> offending;
    std::ostringstream where;
    // No allow-list applies in this direction, so one Hungarian word anywhere in the English walk
    // fails the test. Data shown during the walk must therefore be free of accented letters or be
    // cut out beforehand.
    for (const Found& f : english_walk()) {
        QStringList bad;
        for (const QString& word : words_of(f.text))
            if (only_hungarian.count(word) || std::any_of(word.begin(), word.end(),
                                                           [&](QChar c) { return accented.contains(c); }))
                bad << word;
        if (!bad.isEmpty() && offending.insert(f.text).second)
            where << "  \"" << f.text.toStdString() << "\"  [" << bad.join(", ").toStdString() << "]  at "
                  << f.where.toStdString() << "\n";
    }
    EXPECT_TRUE(offending.empty()) << offending.size() << " Hungarian texts in English:\n" << where.str();
}
