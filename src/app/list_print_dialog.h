#pragma once
// The small dialog a printed list is sent from: the paper (A4 or Letter, kept with the
// display choices), and Save as PDF…, Preview… and Print…. The list is gathered once,
// when the dialog opens; each output lays it out for the paper chosen then. A saved
// file or an accepted print job closes the dialog once written (the pages are written on
// a background job, with their progress and a Cancel); a preview, a cancelled dialog, a
// cancelled output or a failure (shown in a message box) leaves it open. While one
// output is being written the buttons start no other.

#include "print/list_document.h"

#include <QDialog>

#include <memory>

class AppServices;
class Navigator;
class QComboBox;

class ListPrintDialog : public QDialog {
public:
    ListPrintDialog(AppServices& services, Navigator& nav, QWidget* owner,
                    std::shared_ptr<const print::ListContent> content);

    // Opens the dialog (window-modal, deleted on close) and returns it. When `source`
    // (the page the list came from) goes, the dialog goes with it.
    static ListPrintDialog* open(AppServices& services, Navigator& nav, QWidget* owner,
                                 std::shared_ptr<const print::ListContent> content, QObject* source = nullptr);

    // The buttons' steps: true when the output started (or the preview was shown); the
    // dialog closes once a file or print job is written.
    bool save_pdf();
    bool preview();
    bool print();

    QComboBox* paper_field() const { return paper_; }
    print::Paper paper() const;

private:
    bool send(int target);
    void choose_paper(int index);

    AppServices& services_;
    std::shared_ptr<const print::ListContent> content_;
    QComboBox* paper_ = nullptr;
    bool busy_ = false;
};
