#pragma once
// The widgets of the window's fixed frame (app/shell.cpp builds them): the top bar
// with the DJ mode button, the sidebar with one entry per page, and the main area
// that holds the heading and the page.

#include <QString>

#include <map>

class LocalizedLabel;
class QFrame;
class QVBoxLayout;
class QWidget;

struct ShellWidgets {
    struct NavEntry {
        QFrame* container = nullptr;
        QFrame* stripe = nullptr;
        LocalizedLabel* label = nullptr;
    };
    QFrame* topbar = nullptr;
    QFrame* dj_mode_button = nullptr;
    QFrame* sidebar = nullptr;
    QWidget* main = nullptr;
    QVBoxLayout* main_layout = nullptr;       // the heading, then the page
    std::map<QString, NavEntry> nav_entries;  // by section
};
