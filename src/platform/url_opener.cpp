/*
 * Opens addresses through Qt.
 */
#include "platform/url_opener.h"

#include <QDesktopServices>
#include <QUrl>

bool DesktopUrlOpener::open_url(const std::string& url)
{
    // StrictMode leaves a malformed address invalid instead of repairing it.
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}
