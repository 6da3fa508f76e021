#pragma once
// Where a printable document goes: a PDF file the user names, the system's print
// dialog, or the preview. A failure is shown in a message box in the user's language;
// nothing is reported as done that was not.

#include <QString>

class AppServices;
class QWidget;

namespace print {
class PrintDocument;
}

enum class PrintTarget { PdfFile, Printer, Preview };

// Sends `document` to `target`. For a PDF file the user is asked for the file's name,
// `suggested_name` first. Returns true when the document went out (the file written,
// the printer accepted); false when the user cancelled or it failed (and was told).
bool send_document(AppServices& services, QWidget* owner, const print::PrintDocument& document,
                   PrintTarget target, const QString& suggested_name);

// A file name from a title: the characters a file system refuses or a shell reads
// replaced by "-", at most 80 characters, ".pdf" at the end.
QString pdf_file_name(const QString& title);
