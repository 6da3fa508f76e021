// The program's entry: builds the real environment, one VinylApp, and runs the event loop.

#include "analysis/audio_input.h"
#include "app/app_environment.h"
#include "app/qt_dialogs.h"
#include "app/qt_printing.h"
#include "app/startup.h"
#include "app/vinyl_app.h"
#include "platform/secret_store.h"
#include "platform/url_opener.h"

#include <QApplication>
#include <QDir>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

#ifdef __APPLE__
// The application's own CA bundle: beside the executable in a build tree, in
// share/ after an install, in Resources inside the bundle.
fs::path find_ca_bundle(const fs::path& exe_dir)
{
    const fs::path candidates[] = {
        exe_dir / MORVEL_CA_BUNDLE_NAME,
        exe_dir / ".." / "share" / "morvel-vinyl-library" / MORVEL_CA_BUNDLE_NAME,
        exe_dir / ".." / "Resources" / MORVEL_CA_BUNDLE_NAME,
    };
    for (const auto& c : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(c, ec))
            return fs::weakly_canonical(c, ec);
    }
    return candidates[0];
}
#else
// The system's certificate store, read at every connection: the distribution's
// updates of the authorities reach the application without a new release of it.
fs::path find_ca_bundle(const fs::path&)
{
    return MORVEL_SYSTEM_CA_BUNDLE;
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(APP_NAME);

    AppEnvironment env;
#ifdef __APPLE__
    env.is_macos = true;
#endif
    env.executable_path = fs::path(QCoreApplication::applicationFilePath().toStdString());
    const fs::path exe_dir = env.executable_path.parent_path();
    env.is_packaged_app = env.is_macos && exe_dir.filename() == "MacOS"
                          && exe_dir.parent_path().filename() == "Contents"
                          && exe_dir.parent_path().parent_path().extension() == ".app";
    env.home_dir = fs::path(QDir::homePath().toStdString());
    env.discogs_api_host = MORVEL_DISCOGS_API_HOST;
    env.discogs_image_hosts = {MORVEL_DISCOGS_IMAGE_HOST_1, MORVEL_DISCOGS_IMAGE_HOST_2, MORVEL_DISCOGS_IMAGE_HOST_3};
    env.discogs_web_host = MORVEL_DISCOGS_WEB_HOST;
    env.discogs_site_domain = MORVEL_DISCOGS_SITE_DOMAIN;
    env.update_host = MORVEL_UPDATE_HOST;
    env.public_update_key_b64 = MORVEL_PUBLIC_UPDATE_KEY;
    env.ca_bundle_path = find_ca_bundle(exe_dir);
    env.dialogs = std::make_shared<QtDialogs>();
    env.printing = std::make_shared<QtPrinting>();
    env.url_opener = std::make_shared<DesktopUrlOpener>();
    env.secret_store = make_platform_secret_store();
    env.audio_backend = make_portaudio_backend();  // opens the audio layer on first use

    int status = 0;
    {
        std::unique_ptr<VinylApp> app = start_application(env);
        if (!app)
            return 1;
        app->show();
        status = qapp.exec();
        // The window stops its background jobs and waits for them (at most two seconds)
        // as it goes, so that nothing of its own runs under the static destructors.
    }
    return status;
}
