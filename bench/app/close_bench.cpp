// Closing the program: from the close request (the window's close, as the user closes
// it) to the window gone from the screen, and to the end of the process. On an empty
// collection by default, on a generated one with --tracks=N: the close then keeps the
// listing for the next start (its snapshot beside the database). Each close is a child
// process, started, shown and closed once its library lists every track; the child
// writes the times of its close request and of its window's hiding, and the parent takes
// the time when it has ended.
//
//   QT_QPA_PLATFORM=offscreen close_bench [--tracks=0] [--homes=DIR] [--quick-exit] [--runs=15]
//
// --homes=DIR keeps the generated home in DIR (made when missing) between runs of the
// bench. The child ends the way main() ends: it returns from its main function, so that
// the static destructors run. --quick-exit ends it without them (fflush and _Exit), for a
// comparison with that way out.

#include "app/app_environment.h"
#include "app/startup.h"
#include "app/vinyl_app.h"
#include "library/generated_collection.h"
#include "library/silent_dialogs.h"
#include "pages/library/library_model.h"
#include "pages/library/library_page.h"
#include "store/database.h"
#include "support/child_output.h"

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long long now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

AppEnvironment environment(const std::filesystem::path& home)
{
    AppEnvironment env;
    env.home_dir = home;
    env.dialogs = std::make_shared<SilentDialogs>();
    env.update_host = "updates.invalid";
    env.start_up_update_check = false;
    return env;
}

// Notes when the window it watches is hidden.
class HideWatch : public QObject {
public:
    long long hidden_ns = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && hidden_ns == 0)
            hidden_ns = now_ns();
        return QObject::eventFilter(watched, event);
    }
};

int run_child(int argc, char** argv, const char* home, int tracks, bool quick_exit)
{
    int status = 0;
    {
        QApplication qapp(argc, argv);
        std::unique_ptr<VinylApp> app = start_application(environment(home));
        if (!app)
            return 1;
        HideWatch watch;
        app->installEventFilter(&watch);
        app->show();
        long long requested_ns = 0;
        // Closed once the library lists every track (at once after a start with the
        // snapshot; after the full read otherwise).
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, app.get(), [&] {
            LibraryPage* page = app->page<LibraryPage>();
            auto* model = page ? page->findChild<LibraryModel*>("library_model") : nullptr;
            if (!model || model->rowCount() != tracks)
                return;
            poll.stop();
            requested_ns = now_ns();
            app->close();
        });
        poll.start();
        status = qapp.exec();
        std::printf("%lld %lld\n", requested_ns, watch.hidden_ns);
        std::fflush(stdout);
    }
    if (quick_exit) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

struct Close {
    double on_screen_ms = -1;  // from the request to the window hidden
    double to_end_ms = -1;     // from the request to the end of the process
};

// One child; negative times when it failed.
Close close_once(const std::string& self, const std::string& home, int tracks, bool quick_exit)
{
    std::vector<std::string> args = {self, "--child=" + home, "--tracks=" + std::to_string(tracks)};
    if (quick_exit)
        args.push_back("--quick-exit");
    const ChildOutput child = spawn_and_read(args, false);
    const long long ended = now_ns();
    Close out;
    if (!child.started || child.text.empty() || !WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0)
        return out;
    long long requested = 0, hidden = 0;
    if (std::sscanf(child.text.c_str(), "%lld %lld", &requested, &hidden) != 2 || requested == 0 || hidden == 0)
        return out;
    out.on_screen_ms = static_cast<double>(hidden - requested) / 1e6;
    out.to_end_ms = static_cast<double>(ended - requested) / 1e6;
    return out;
}

void print_times(const char* what, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    std::printf("  %-34s median %7.1f ms, min %7.1f ms, max %7.1f ms\n", what, times[times.size() / 2], times.front(),
                times.back());
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    bool quick_exit = false;
    int runs = 15;
    int tracks = 0;
    std::string kept_home;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick-exit") == 0)
            quick_exit = true;
        if (std::strncmp(argv[i], "--tracks=", 9) == 0)
            tracks = std::max(0, std::atoi(argv[i] + 9));
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--child=", 8) == 0)
            return run_child(argc, argv, argv[i] + 8, tracks, quick_exit);
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
        if (std::strncmp(argv[i], "--homes=", 8) == 0)
            kept_home = argv[i] + 8;
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    QTemporaryDir temporary;
    const std::filesystem::path home = kept_home.empty() ? std::filesystem::path(temporary.path().toStdString())
                                                         : std::filesystem::path(kept_home) / std::to_string(tracks);
    if (tracks > 0) {
        const auto data_dir = environment(home).resolved_data_dir();
        const bool made = std::filesystem::exists(data_dir / "vinyl.db");
        std::filesystem::create_directories(data_dir);
        auto db = database_connect(data_dir / "vinyl.db");
        if (!made)
            generate_collection(*db, {.tracks = tracks, .seed = 2024, .release_share = 0.1, .release_bytes = 15000});
    }
    // The first run makes the database and leaves what later runs find.
    if (close_once(self, home.string(), tracks, quick_exit).to_end_ms < 0) {
        std::fprintf(stderr, "the preparing run failed\n");
        return 1;
    }
    std::vector<double> on_screen, to_end;
    for (int i = 0; i < runs; ++i) {
        const Close c = close_once(self, home.string(), tracks, quick_exit);
        if (c.to_end_ms < 0) {
            std::fprintf(stderr, "run %d failed\n", i);
            return 1;
        }
        on_screen.push_back(c.on_screen_ms);
        to_end.push_back(c.to_end_ms);
    }
    std::printf("close, %d tracks, %s, %d runs, from the close request\n", tracks,
                quick_exit ? "quick exit" : "normal exit", runs);
    print_times("to the window hidden", on_screen);
    print_times("to the end of the process", to_end);
    return 0;
}
