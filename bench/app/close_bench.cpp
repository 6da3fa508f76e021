// Closing the program with nothing running: from the close request (the window's close,
// as the user closes it) to the end of the process, on an empty collection. Each close
// is a child process, started, shown and closed; the child writes the time of its close
// request and the parent takes the time when it has ended.
//
//   QT_QPA_PLATFORM=offscreen close_bench [--quick-exit] [--runs=15]
//
// The child ends the way main() ends: it returns from its main function, so that the
// static destructors run. --quick-exit ends it without them (fflush and _Exit), for a
// comparison with that way out.

#include "app/app_environment.h"
#include "app/startup.h"
#include "app/vinyl_app.h"
#include "library/silent_dialogs.h"
#include "support/child_output.h"

#include <QApplication>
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

int run_child(int argc, char** argv, const char* home, bool quick_exit)
{
    int status = 0;
    {
        QApplication qapp(argc, argv);
        AppEnvironment env;
        env.home_dir = home;
        env.dialogs = std::make_shared<SilentDialogs>();
        env.update_host = "updates.invalid";
        env.start_up_update_check = false;
        std::unique_ptr<VinylApp> app = start_application(env);
        if (!app)
            return 1;
        app->show();
        QTimer::singleShot(0, app.get(), [&app] {
            std::printf("%lld\n", now_ns());
            std::fflush(stdout);
            app->close();
        });
        status = qapp.exec();
    }
    if (quick_exit) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

// One child; the milliseconds from its close request to its end, or a negative value.
double close_once(const std::string& self, const std::string& home, bool quick_exit)
{
    std::vector<std::string> args = {self, "--child=" + home};
    if (quick_exit)
        args.push_back("--quick-exit");
    const ChildOutput child = spawn_and_read(args, false);
    const long long ended = now_ns();
    if (!child.started || child.text.empty() || !WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0)
        return -1;
    return static_cast<double>(ended - std::atoll(child.text.c_str())) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    bool quick_exit = false;
    int runs = 15;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--quick-exit") == 0)
            quick_exit = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--child=", 8) == 0)
            return run_child(argc, argv, argv[i] + 8, quick_exit);
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    QTemporaryDir home;
    // The first run makes the database and leaves what later runs find.
    if (close_once(self, home.path().toStdString(), quick_exit) < 0) {
        std::fprintf(stderr, "the preparing run failed\n");
        return 1;
    }
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double ms = close_once(self, home.path().toStdString(), quick_exit);
        if (ms < 0) {
            std::fprintf(stderr, "run %d failed\n", i);
            return 1;
        }
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("close with nothing running, %s: median %.1f ms, min %.1f ms, max %.1f ms over %d runs\n",
                quick_exit ? "quick exit" : "normal exit", times[times.size() / 2], times.front(), times.back(),
                runs);
    return 0;
}
