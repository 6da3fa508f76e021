#pragma once
// The label class of the whole application: its text passes the application's
// translation on creation and on every change. The application window is found by
// walking up the label's parents; outside that tree the text passes unchanged.

#include <QLabel>

class VinylApp;

class LocalizedLabel : public QLabel {
public:
    explicit LocalizedLabel(QWidget* parent = nullptr);
    LocalizedLabel(const QString& text, QWidget* parent);

    // Translates, then shows. Hides QLabel::setText on purpose: every text the
    // application gives a label goes through here.
    void setText(const QString& text);
    // Numbers are shown as they are in every language.
    void setNum(int number) { QLabel::setNum(number); }
    void setNum(double number) { QLabel::setNum(number); }

    // The VinylApp that `widget` belongs to, or nullptr.
    static VinylApp* find_app(const QWidget* widget);
};
