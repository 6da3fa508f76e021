#pragma once
// The label class of the whole application: its text passes the application's
// translation on creation and on every change. The application window is found by
// walking up the label's parents; outside that tree the text passes unchanged.

#include <QFont>
#include <QLabel>

#include <array>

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

    // Inner space between the label's edge and its text, in its own background
    // colour. Use this rather than setContentsMargins: the style resets a label's
    // contents margins when the widget is polished.
    void set_padding(int across, int down) { set_padding(QMargins(across, down, across, down)); }
    void set_padding(const QMargins& padding);
    QMargins padding() const { return padding_; }

    // The height the text needs at `width`, or at the label's own width limits when
    // `width` lies outside them: a column asks with its full width, but a wrapped label
    // held narrower by its maximum width lays its text out at that narrower width.
    int heightForWidth(int width) const override;

    // The VinylApp that `widget` belongs to, or nullptr.
    static VinylApp* find_app(const QWidget* widget);

protected:
    bool event(QEvent* event) override;

private:
    QMargins padding_;
    bool has_padding_ = false;

    // The heights last measured, by width. A layout asks a wrapped label the same
    // question many times while a window opens (each pass over a layout forgets its
    // own answers), and each answer lays the whole text out. They hold while the text
    // and everything else the measure depends on stay as they were when measured.
    struct Measured {
        int width = -1;
        int height = 0;
    };
    mutable std::array<Measured, 4> measured_{};
    mutable int next_measured_ = 0;
    mutable QString measured_text_;
    mutable QFont measured_font_;
    mutable QMargins measured_margins_;
    mutable int measured_shape_ = 0;  // alignment, word wrap, indent and margin together
    int measure_shape() const;
    void forget_measures() const;
};

// `text` in the language of the window that `widget` belongs to; unchanged outside it.
QString translate_for(const QWidget* widget, const QString& text);
