#pragma once
// What the page snapshot tools share: "--name=value" options and flags, the language
// and theme part of a file name, showing the window at its usual size, letting the
// event loop settle, and writing a widget to a PNG file.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QSize>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace snapshot_tool {

// The value of "--name=value", or `fallback`.
inline std::string option(int argc, char** argv, const char* name, const std::string& fallback)
{
    const std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0)
            return argv[i] + prefix.size();
    }
    return fallback;
}

// Whether "--name" was given.
inline bool flag(int argc, char** argv, const char* name)
{
    const std::string full = std::string("--") + name;
    for (int i = 1; i < argc; ++i)
        if (full == argv[i])
            return true;
    return false;
}

// The folder of "--out=" (the current one when not given), made when missing; when it
// cannot be made, writing the files into it fails and says so.
inline std::filesystem::path output_dir(int argc, char** argv)
{
    const std::filesystem::path out = option(argc, argv, "out", ".");
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    return out;
}

// "-<language>-<theme>" of "--language=" and "--theme=" (en and dark when not given), for file names.
inline std::string file_suffix(int argc, char** argv)
{
    return "-" + option(argc, argv, "language", "en") + "-" + option(argc, argv, "theme", "dark");
}

// The window size the snapshots are taken at, unless a tool asks for another.
inline constexpr QSize WINDOW_SIZE{1170, 760};

// Runs deferred deletions and queued events; for at least `ms` milliseconds when given.
inline void settle(int ms = 0)
{
    QElapsedTimer timer;
    timer.start();
    int rounds = 0;
    do {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (ms)
            QThread::msleep(10);
    } while (++rounds < 3 || timer.elapsed() < ms);
}

// Resizes `window`, shows it and lets it settle.
inline void show_window(QWidget& window, QSize size = WINDOW_SIZE)
{
    window.resize(size);
    window.show();
    settle();
}

// Writes `widget` to `path` and prints the path; false (with a message) when it cannot.
inline bool save_png(QWidget& widget, const std::string& path)
{
    if (!widget.grab().save(QString::fromStdString(path))) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace snapshot_tool
