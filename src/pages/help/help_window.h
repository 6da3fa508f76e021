#pragma once
// The help window of a page: its title, its help text in a read-only, scrolling view
// and a button for each of its links. A top-level window belonging to the main
// window, not modal and without state of its own; every press of "Help" opens a new
// one, and a rebuild of the main window closes them all.

#include <QPointer>
#include <QWidget>

class AppServices;
struct HelpPage;
class LocalizedLabel;
class Navigator;
class QTextEdit;
class QVBoxLayout;

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    HelpWindow(AppServices& services, Navigator& nav, const HelpPage& record);

private:
    // The steps of the constructor, one region of the window each, from the top.
    void build_header(QVBoxLayout* column, const HelpPage& record);
    void build_text_panel(QVBoxLayout* column, const HelpPage& record);
    void build_link_buttons(QVBoxLayout* column, const HelpPage& record);
    void fill(const HelpPage& record);

    QPointer<LocalizedLabel> title_;
    QPointer<QTextEdit> text_;

    AppServices& services_;
    Navigator& nav_;
};
