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
    printing->folder = home.path() / "printed";
    env.printing = printing;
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
    // Handling one event can post another, so a few rounds are run. processEvents() alone can
    // leave deferred deletions pending, hence the explicit send first.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

bool wait_until(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before the time, so one that already holds succeeds even with ms at
    // 0.
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

bool wait_for_jobs(VinylApp& app, int ms)
{
    const bool ended = wait_until([&app] { return app.services().jobs().running() == 0; }, ms);
    if (!ended) {
        // Name what is still running, so a failing wait says what it waited for.
        for (const std::string& name : app.services().jobs().running_names())
            std::cerr << "job still running: " << name << "\n";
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
        // geometry() is in the parent's coordinates, so it compares directly with the parent's
        // rect().
        if (!label->parentWidget()->rect().contains(label->geometry()))
            return ::testing::AssertionFailure() << name.toStdString() << " reaches out of its parent";
    }
    // Without this, a widget whose labels are all hidden or empty would pass with nothing
    // measured.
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
