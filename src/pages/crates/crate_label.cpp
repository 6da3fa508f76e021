#include "pages/crates/crate_label.h"

#include "app/app_services.h"
#include "store/crate_store.h"

#include <algorithm>

QString crate_label(AppServices& services, const QString& stored)
{
    QString out;
    bool gap = false;
    int length = 0;
    // Stops at the first character past the limit, so a huge name costs no more than a short one.
    for (qsizetype i = 0; i < stored.size(); ++i) {
        char32_t c = stored.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < stored.size() && stored.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(stored.at(i), stored.at(i + 1));
            ++i;
        }
        if (QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control) {
            gap = !out.isEmpty();
            continue;
        }
        if (length + (gap ? 1 : 0) >= CRATE_NAME_LIMIT) {
            out.append(QChar(0x2026));
            break;
        }
        if (gap) {
            out.append(QLatin1Char(' '));
            ++length;
            gap = false;
        }
        out.append(QString::fromUcs4(&c, 1));
        ++length;
    }
    return out.isEmpty() ? services.tr("Unnamed crate") : out;
}

QString crate_label_isolated(AppServices& services, const QString& stored)
{
    const QString label = crate_label(services, stored);
    const bool bidi = std::any_of(label.begin(), label.end(), [](QChar c) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirPDF:
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return true;
        default:
            return false;
        }
    });
    // FIRST STRONG ISOLATE … POP DIRECTIONAL ISOLATE; a left-to-right name as it is.
    return bidi ? QChar(0x2068) + label + QChar(0x2069) : label;
}
