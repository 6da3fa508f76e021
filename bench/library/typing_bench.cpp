// The keystroke as the user sees it: the application's window on a real X server
// (Xvfb), key events sent to the X server with XTest, and the time from sending a key
// to the library table painted again with the listing the search box now asks for.
// Typing words letter by letter, then deleting them with Backspace, on a generated
// collection; prints the medians and ranges of each kind of keystroke and the
// resident memory with every track listed.
//
//   library/typing_bench [--tracks=100000] [--rounds=4] [--keys] [--locations] [--location-filter] [--each]
//
// Started without a display, it starts itself again under `xvfb-run -a`.
//
// --keys stores a key for two tracks in three and shows the Key column; --locations
// stores a location for four tracks in five, shows the Location column and lists in
// location order; --location-filter also keeps the locations starting with "shelf 1".
// --each prints every keystroke's time and the rows it listed.
//
// How a keystroke is timed. The bench is the application process: a second thread
// with an X connection of its own sends each key press and release through XTest and
// notes the time. The X server delivers the key to the window as it delivers a typed
// key; the search box takes it, the page lists anew and the table asks for a repaint.
// An event filter on the table's viewport sees the first paint after the key whose
// search box already holds the new text; a call queued from there runs once that frame
// is painted and handed to the X server (the window's backing store is flushed in the
// same event), and it waits for the server to have processed the frame (XSync on the
// application's own connection) before it notes the end. Frames of the search box
// alone (its cursor) do not count, and a keystroke whose new text never reaches the
// table is reported as an error, not timed.
//
// Why not XDamage from the outside: it needs a library this project does not install,
// and a damage event tells a region of the window, not which widget painted it; the
// search box and the table are flushed together. The paint hook knows it was the table.

#include "support/resident_memory.h"
#include "app/app_environment.h"
#include "app/vinyl_app.h"
#include "library/generated_collection.h"
#include "pages/library/library_page.h"
#include "silent_dialogs.h"
#include "store/database.h"
#include "support/library_parts.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <qguiapplication_platform.h>

#include <SQLiteCpp/Statement.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using bench_tool::resident_mb;

// One keystroke of the script: the key, and the search text once it is typed.
struct Stroke {
    KeySym key;
    QString text;
    bool backspace;
};

// Words typed letter by letter and then deleted: a few letters of artists' names,
// title words, a genre with a blank, a word that matches nothing.
std::vector<Stroke> script(int rounds)
{
    const char* const words[] = {"xandre", "night", "deep house", "groove", "qqzzx", "remix"};
    std::vector<Stroke> strokes;
    for (int r = 0; r < rounds; ++r) {
        for (const char* word : words) {
            QString text;
            for (const char* c = word; *c; ++c) {
                text += QLatin1Char(*c);
                strokes.push_back({*c == ' ' ? XK_space : static_cast<KeySym>(XK_a + (*c - 'a')), text, false});
            }
            while (!text.isEmpty()) {
                text.chop(1);
                strokes.push_back({XK_BackSpace, text, true});
            }
        }
    }
    return strokes;
}

// What the GUI thread and the sending thread share.
struct Probe {
    std::mutex mutex;
    std::condition_variable done;
    bool armed = false;   // a key was sent and its frame not seen yet
    QString expected;     // the search text the frame must show
    bool stamped = false;
    Clock::time_point painted;
    int rows = -1;
};

// Sees the table's paints; the first one showing the expected search text ends the keystroke.
class PaintHook : public QObject {
public:
    PaintHook(Probe& probe, QLineEdit* entry, LibraryModel* model, Display* display)
        : probe_(probe), entry_(entry), model_(model), display_(display)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            std::lock_guard lock(probe_.mutex);
            if (probe_.armed && entry_->text() == probe_.expected) {
                probe_.armed = false;
                const int rows = model_->rowCount();
                // Runs once this frame is painted and flushed.
                QMetaObject::invokeMethod(
                    this,
                    [this, rows] {
                        XSync(display_, False);
                        const auto now = Clock::now();
                        std::lock_guard inner(probe_.mutex);
                        probe_.painted = now;
                        probe_.rows = rows;
                        probe_.stamped = true;
                        probe_.done.notify_all();
                    },
                    Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Probe& probe_;
    QLineEdit* entry_;
    LibraryModel* model_;
    Display* display_;
};

struct Result {
    bool each = false;  // print every keystroke
    std::vector<double> typed, deleted;
    std::string error;
};

// The sending thread: every stroke of `strokes` to the focused window, one at a time.
void send_keys(const std::vector<Stroke>& strokes, Probe& probe, Result& result)
{
    Display* display = XOpenDisplay(nullptr);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!display || !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        result.error = "no X display with the XTest extension";
        if (display)
            XCloseDisplay(display);
        return;
    }
    for (const Stroke& stroke : strokes) {
        // Let the previous keystroke's own after-work (a queued scroll to the top) run.
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        const KeyCode code = XKeysymToKeycode(display, stroke.key);
        if (code == 0) {
            result.error = "the X server has no key for a keystroke of the script";
            break;
        }
        Clock::time_point sent;
        {
            std::lock_guard lock(probe.mutex);
            probe.expected = stroke.text;
            probe.armed = true;
            probe.stamped = false;
            sent = Clock::now();
        }
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
        std::unique_lock lock(probe.mutex);
        if (!probe.done.wait_for(lock, std::chrono::seconds(10), [&] { return probe.stamped; })) {
            result.error = "no repaint of the table showing \"" + stroke.text.toStdString() + "\" within 10 s";
            break;
        }
        const double ms = std::chrono::duration<double, std::milli>(probe.painted - sent).count();
        (stroke.backspace ? result.deleted : result.typed).push_back(ms);
        if (result.each)
            std::printf("  %-12s %7.2f ms  %d rows\n", ("\"" + stroke.text.toStdString() + "\"").c_str(), ms,
                        probe.rows);
    }
    XCloseDisplay(display);
}

void print_line(const char* name, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1) + 0.5)]; };
    std::printf("  %-22s %4zu keystrokes   median %6.2f ms   range %6.2f - %6.2f ms   (p10 %.2f, p90 %.2f)\n", name,
                ms.size(), at(0.5), ms.front(), ms.back(), at(0.1), at(0.9));
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        // Once more under a virtual X server of its own.
        std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                                   const_cast<char*>("-screen 0 1600x1000x24")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("xvfb-run", args.data());
        std::perror("xvfb-run");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int tracks = 100000, rounds = 4;
    bool keys = false, locations = false, location_filter = false, each = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--tracks=", 9) == 0)
            tracks = std::atoi(argv[i] + 9);
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
        else if (std::strcmp(argv[i], "--each") == 0)
            each = true;
        else if (std::strcmp(argv[i], "--keys") == 0)
            keys = true;
        else if (std::strcmp(argv[i], "--locations") == 0)
            locations = true;
        else if (std::strcmp(argv[i], "--location-filter") == 0)
            locations = location_filter = true;
    }
    QApplication qapp(argc, argv);

    QTemporaryDir home;
    AppEnvironment env;
    env.home_dir = home.path().toStdString();
    env.dialogs = std::make_shared<SilentDialogs>();
    const auto db_path = env.resolved_data_dir() / "vinyl.db";
    {
        const auto t0 = Clock::now();
        auto db = database_connect(db_path);
        generate_collection(*db, {.tracks = tracks, .seed = 2024, .release_share = 0.1, .release_bytes = 15000});
        if (keys)
            db->exec("INSERT INTO track_keys (track_id, key) SELECT id, (id * 7) % 24 FROM tracks WHERE id % 3 <> 0");
        if (locations)
            db->exec("UPDATE tracks SET location = 'Shelf ' || ((id * 13) % 40 + 1) || ' / ' || ((id * 7) % 25 + 1)"
                     " WHERE id % 5 <> 0");
        std::ofstream(env.resolved_data_dir() / "display.json", std::ios::binary)
            << "{\"key_notation\": \"classical\", \"library_key_column\": " << (keys ? "true" : "false")
            << ", \"library_location_column\": " << (locations ? "true" : "false") << "}";
        std::printf("generated %d tracks in %.1f s\n", tracks,
                    std::chrono::duration<double>(Clock::now() - t0).count());
    }

    auto app = std::make_unique<VinylApp>(env);
    app->states().library.library_location_order = locations;
    if (location_filter)
        app->states().library.filter_location = QStringLiteral("shelf 1");
    app->show();
    app->activateWindow();
    for (int i = 0; i < 50; ++i) {
        settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    app->show_library();
    settle();
    auto* page = app->page<LibraryPage>();
    auto* entry = page ? page->findChild<QLineEdit*>("library_search") : nullptr;
    LibraryModel* model = library_model_of(page);
    LibraryView* view = library_view_of(page);
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!entry || !model || !view || !x11 || !x11->display()) {
        std::fprintf(stderr, "the library page or the X connection is missing\n");
        return 1;
    }
    entry->setFocus();
    XSetInputFocus(x11->display(), static_cast<Window>(app->winId()), RevertToParent, CurrentTime);
    XSync(x11->display(), False);
    settle();
    const int listed = model->rowCount();
    const double rss_listed = resident_mb();

    Probe probe;
    PaintHook hook(probe, entry, model, x11->display());
    view->viewport()->installEventFilter(&hook);

    const std::vector<Stroke> strokes = script(rounds);
    Result result;
    result.each = each;
    std::thread sender([&] {
        send_keys(strokes, probe, result);
        QMetaObject::invokeMethod(&qapp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    qapp.exec();
    sender.join();
    view->viewport()->removeEventFilter(&hook);

    std::printf("\nKeystrokes through the X server to the painted table (%d tracks listed%s%s)\n", listed,
                keys ? ", the Key column shown" : "",
                location_filter ? ", the Location column shown, in location order, filtered by location"
                : locations     ? ", the Location column shown, in location order"
                                : "");
    if (!result.error.empty()) {
        std::fprintf(stderr, "error: %s\n", result.error.c_str());
        return 1;
    }
    std::vector<double> all = result.typed;
    all.insert(all.end(), result.deleted.begin(), result.deleted.end());
    print_line("typed letter", result.typed);
    print_line("backspace", result.deleted);
    print_line("every keystroke", all);
    std::printf("  search box at the end: \"%s\", %d rows listed\n", entry->text().toUtf8().constData(), model->rowCount());
    std::printf("  resident memory with every track listed: %.0f MB (peak %.0f MB)\n", rss_listed,
                resident_mb("VmHWM:"));
    app.reset();
    return 0;
}
