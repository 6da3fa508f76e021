#include "app/print_output.h"

#include "app/app_services.h"
#include "platform/dialogs.h"
#include "print/print_document.h"
#include "print/printing.h"

bool send_document(AppServices& services, QWidget* owner, const print::PrintDocument& document,
                   PrintTarget target, const QString& suggested_name)
{
    const QString title = services.tr("Print");
    try {
        switch (target) {
        case PrintTarget::PdfFile: {
            const auto path = services.dialogs().save_file(owner, services.tr("Save as PDF"), suggested_name,
                                                           services.tr("PDF files (*.pdf)"));
            if (!path || path->isEmpty()) {
                return false;
            }
            QString file = *path;
            if (!file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
                file += QLatin1String(".pdf");
            }
            print::write_pdf(document, file);
            return true;
        }
        case PrintTarget::Printer:
            return services.printing().print(owner, document);
        case PrintTarget::Preview:
            services.printing().preview(owner, document);
            return true;
        }
    } catch (const std::exception& e) {
        const QString text = target == PrintTarget::PdfFile ? services.tr("Could not write the PDF file: {reason}")
                                                            : services.tr("Could not print: {reason}");
        services.dialogs().message(owner, MessageKind::Error, title,
                                   QString(text).replace(QLatin1String("{reason}"), QString::fromUtf8(e.what())));
    }
    return false;
}

QString pdf_file_name(const QString& title)
{
    QString name;
    for (const QChar c : title.trimmed()) {
        const bool refused = c.unicode() < 0x20 || c == QLatin1Char('/') || c == QLatin1Char('\\') ||
                             c == QLatin1Char(':') || c == QLatin1Char('*') || c == QLatin1Char('?') ||
                             c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
                             c == QLatin1Char('|') || c.category() == QChar::Other_Format;
        name += refused ? QLatin1Char('-') : c;
    }
    while (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char('-'))) {
        name.remove(0, 1);
    }
    if (name.size() > 80) {
        name.truncate(80);
        if (name.back().isHighSurrogate()) {
            name.chop(1);
        }
    }
    if (name.trimmed().isEmpty()) {
        name = QStringLiteral("Morvel");
    }
    return name.trimmed() + QLatin1String(".pdf");
}
