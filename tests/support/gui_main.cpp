// Test entry for widget tests: offscreen platform and a private HOME. A text filled with
// more or fewer values than it has places for (Qt warns "QString::arg: …") fails the
// test that filled it: a translated template must keep its original's places.

#include <QApplication>
#include <QString>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

QtMessageHandler previous_handler = nullptr;

void fail_on_unfilled_text(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("QString::arg:")))
        ADD_FAILURE() << message.toStdString();
    if (previous_handler)
        previous_handler(type, context, message);
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string home = (std::filesystem::temp_directory_path() / "morvel-home-XXXXXX").string();
    if (::mkdtemp(home.data()))
        ::setenv("HOME", home.c_str(), 1);
    QApplication app(argc, argv);
    previous_handler = qInstallMessageHandler(fail_on_unfilled_text);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return rc;
}
