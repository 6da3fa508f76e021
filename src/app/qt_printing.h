#pragma once
// Printing through Qt Print Support: the system's print dialog and Qt's preview.

#include "print/printing.h"

class QtPrinting : public print::Printing {
public:
    std::unique_ptr<print::PrintJob> start_print(QWidget* owner, const print::PrintDocument& document) override;
    void preview(QWidget* owner, const print::PrintDocument& document) override;
};
