#pragma once
// Where a printable document goes: a PDF file the user names, the system's print
// dialog, or the preview. A file and a print job are written on a background job, with
// a progress dialog over the window that sent them and a Cancel that stops between two
// pages. A failure is shown in a message box in the user's language; nothing is
// reported as done that was not.

#include <QString>

#include <chrono>
#include <concepts>
#include <functional>
#include <memory>

class AppServices;
class QWidget;

namespace print {
class PrintDocument;
}

enum class PrintTarget { PdfFile, Printer, Preview };

// Qt's preview paints every page on the event thread before it shows the first one (the
// 2,942 pages of a 100,000-track listing hold the window for about 6 s): a longer
// document is refused with a message that offers saving it as a PDF file instead.
inline constexpr int PREVIEW_PAGE_LIMIT = 300;
// A file or print job that ends sooner shows no progress at all.
inline constexpr std::chrono::milliseconds PROGRESS_DELAY{300};

// Told on the event thread when the output has ended: true when the file was written
// or the job handed to the printer (or the preview closed), false when it was
// cancelled or failed (and the failure shown).
using SendDone = std::function<void(bool sent)>;

// Sends `document` to `target`. For a PDF file the user is asked for the file's name,
// `suggested_name` first; for a printer, the print dialog runs. The pages are then
// painted on a background job from the document alone (it is held until the job ends),
// with a progress dialog over `owner` once the output takes longer than PROGRESS_DELAY.
// Its Cancel stops between two pages: a cancelled PDF leaves no file behind and an
// earlier file of that name as it was. The output stops the same way, and `done` is
// not called, when `owner` goes (its window closed, the page left) or the application
// closes. The preview runs at once, on the event thread.
// Returns false when nothing started (a dialog cancelled, a failure shown; `done` is
// not called); true when the output started (`done` follows) or the preview was shown
// (`done` ran before the return).
bool send_document(AppServices& services, QWidget* owner, std::shared_ptr<const print::PrintDocument> document,
                   PrintTarget target, const QString& suggested_name, SendDone done = {});

// The same for a document held by value: a copy goes to the job.
template <class Document>
    requires std::derived_from<Document, print::PrintDocument> && std::copy_constructible<Document>
bool send_document(AppServices& services, QWidget* owner, const Document& document, PrintTarget target,
                   const QString& suggested_name, SendDone done = {})
{
    return send_document(services, owner, std::shared_ptr<const print::PrintDocument>(std::make_shared<const Document>(document)),
                         target, suggested_name, std::move(done));
}

// A file name from a title: the characters a file system refuses or a shell reads
// replaced by "-", at most 80 characters, ".pdf" at the end.
QString pdf_file_name(const QString& title);
