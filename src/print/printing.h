#pragma once
// The way to a printer: the system's print dialog and the preview before printing.
// main() hands the application the real one (Qt Print Support); tests hand it one
// that writes each job to a PDF file they can read back, so no modal dialog runs.

class QWidget;

namespace print {

class PrintDocument;

class Printing {
public:
    virtual ~Printing() = default;
    // Shows the system's print dialog for `document` and prints it when the user
    // accepts. False when the user cancels. Throws PrintError when printing fails.
    virtual bool print(QWidget* owner, const PrintDocument& document) = 0;
    // Shows the pages as they will print, with a way to print them from there.
    virtual void preview(QWidget* owner, const PrintDocument& document) = 0;
};

} // namespace print
