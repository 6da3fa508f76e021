#include "support/test_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

TestApp::TestApp()
{
    env.home_dir = home.path();
    env.is_macos = false;
    env.executable_path = home.path() / "bin" / "morvel-vinyl-library";
    env.discogs_api_host = "api.discogs.com";
    env.discogs_image_hosts = {"i.discogs.com", "img.discogs.com", "api-img.discogs.com"};
    env.discogs_web_host = "www.discogs.com";
    env.discogs_site_domain = "discogs.com";
    env.update_host = "updates.morvel.app";
    // The start-up update check meets a closed local port and ends at once, silently.
    env.connect_to["updates.morvel.app:443"] = "127.0.0.1:9";
    env.connect_to["www.updates.morvel.app:443"] = "127.0.0.1:9";
#ifdef MORVEL_TEST_CA_BUNDLE
    env.ca_bundle_path = MORVEL_TEST_CA_BUNDLE;
#endif
    env.dialogs = dialogs;
}

VinylApp& TestApp::start()
{
    app = std::make_unique<VinylApp>(env);
    app->show();
    process_events();
    return *app;
}

void TestApp::write_settings(const std::string& text) const
{
    std::filesystem::create_directories(data_dir());
    std::ofstream(data_dir() / "settings.json", std::ios::binary) << text;
}

void process_events()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

bool wait_until(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

namespace {

// The ids of this process's threads, each with its name, except the cover pool's.
std::set<std::string> worker_threads()
{
    std::set<std::string> ids;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        // The cover pool's threads and the image library's own pool stay for the process.
        if (name.rfind("morvel-cover", 0) != 0 && name.rfind("libvips", 0) != 0)
            ids.insert(task.path().filename().string());
    }
    return ids;
}

}  // namespace

ThreadWatch::ThreadWatch() : before_(worker_threads()) {}

bool ThreadWatch::wait_for_new_threads(int ms) const
{
    const bool ended = wait_until(
        [this] {
            for (const std::string& id : worker_threads())
                if (!before_.count(id))
                    return false;
            return true;
        },
        ms);
    if (!ended) {
        // Name what is still running, so a failing wait says what it waited for.
        for (const std::string& id : worker_threads())
            if (!before_.count(id)) {
                std::string name;
                std::getline(std::ifstream("/proc/self/task/" + id + "/comm"), name);
                std::cerr << "thread still running: " << id << " " << name << "\n";
            }
    }
    process_events();
    return ended;
}

::testing::AssertionResult wrapped_labels_show_every_line(const QWidget* widget)
{
    int checked = 0;
    for (const QLabel* label : widget->findChildren<QLabel*>()) {
        if (!label->wordWrap() || !label->isVisible() || label->text().isEmpty())
            continue;
        ++checked;
        const QString name = label->objectName().isEmpty() ? label->text().left(30) : label->objectName();
        // QLabel's own answer, for the width the text is laid out at.
        const int needed = label->QLabel::heightForWidth(label->width());
        if (label->height() < needed)
            return ::testing::AssertionFailure() << name.toStdString() << " is " << label->height() << " px tall at "
                                                 << label->width() << " px; its text needs " << needed;
        if (!label->parentWidget()->rect().contains(label->geometry()))
            return ::testing::AssertionFailure() << name.toStdString() << " reaches out of its parent";
    }
    if (checked == 0)
        return ::testing::AssertionFailure() << "no wrapped label shown";
    return ::testing::AssertionSuccess() << checked << " wrapped labels";
}

::testing::AssertionResult labels_are_wide_enough_for_their_text(const QWidget* widget)
{
    int checked = 0;
    std::ostringstream cut;
    for (const QLabel* label : widget->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty() || label->textFormat() == Qt::RichText)
            continue;
        ++checked;
        const QFontMetrics metrics(label->font());
        const int room = label->contentsRect().width() - 2 * label->margin();
        // A wrapped label breaks between words, so each word must fit on its own.
        const QStringList lines = label->wordWrap() ? label->text().split(QRegularExpression(QStringLiteral("\\s+")))
                                                    : label->text().split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            const int needed = metrics.horizontalAdvance(line);
            if (needed > room)
                cut << '"' << line.toStdString() << "\" needs " << needed << " px, its label leaves " << room << "; ";
        }
    }
    if (checked == 0)
        return ::testing::AssertionFailure() << "no label shown";
    if (cut.tellp() > 0)
        return ::testing::AssertionFailure() << cut.str();
    return ::testing::AssertionSuccess() << checked << " labels";
}
