#pragma once
// A line that tells how far a long spreadsheet job is ("Reading the file… 40 %") with a
// Cancel button beside it, in the window's colours and language. Event thread only.
// Tests find its parts by object name: sheet_progress_text, sheet_progress_cancel.

#include <QWidget>

#include <cstdint>
#include <functional>

class AppServices;
class Navigator;
class QFrame;
class QLabel;

class SheetProgressLine : public QWidget {
public:
    // `english` holds "{percent}" where the share done goes.
    SheetProgressLine(QWidget* parent, AppServices& services, Navigator& nav, const char* english,
                      std::function<void()> cancel);
    void show_progress(std::int64_t done, std::int64_t total);
    // Another pass, told with another text (holding "{percent}" as well), from 0 %.
    void restart(const char* english);
    QString text() const;

private:
    AppServices& services_;
    const char* english_;
    QLabel* text_ = nullptr;
    QFrame* cancel_ = nullptr;
};
