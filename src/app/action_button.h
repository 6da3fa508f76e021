#pragma once
// The application's button: a frame with one label, drawn from plain widgets so
// that the palette's colours hold on every platform. Runs its command on press and
// takes no keyboard focus. Disabled (setEnabled(false)) it is drawn in FIELD with
// MUTED text and ignores presses.

#include <QColor>
#include <QFont>
#include <QFrame>
#include <functional>

class LocalizedLabel;
struct Palette;

class ActionButton : public QFrame {
public:
    // Disabled, it shows the palette's FIELD with MUTED text.
    ActionButton(QWidget* parent, const QString& text, std::function<void()> command, const QColor& rest,
                 const QColor& hover, const QColor& foreground, const Palette& palette);

    LocalizedLabel* label() const { return label_; }
    const QColor& rest_colour() const { return rest_; }
    const QColor& hover_colour() const { return hover_; }
    QColor current_colour() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void set_colour(const QColor& colour);
    void press();

    LocalizedLabel* label_;
    std::function<void()> command_;
    QColor rest_;
    QColor hover_;
    QColor foreground_;
    QColor disabled_fill_;
    QColor disabled_text_;
};

// Looks and acts as an ActionButton (same size, colours, font, hover, pointer, no
// keyboard focus) but is one widget that paints its caption itself: for a control
// repeated on every row of a long list.
class PaintedActionButton : public QWidget {
public:
    PaintedActionButton(QWidget* parent, const QString& text, std::function<void()> command, const QColor& rest,
                        const QColor& hover, const QColor& foreground);

    // The caption in the window's language.
    const QString& caption() const { return caption_; }
    QColor current_colour() const { return under_pointer_ ? hover_ : rest_; }

    QSize sizeHint() const override { return size_hint_; }
    QSize minimumSizeHint() const override { return size_hint_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString caption_;
    QFont font_;
    QSize size_hint_;  // the caption measured once, with its padding
    std::function<void()> command_;
    QColor rest_;
    QColor hover_;
    QColor foreground_;
    bool under_pointer_ = false;
};

// A frame that runs a command when pressed with the primary button anywhere on it
// (its children let presses through). Used for navigation entries and rows.
class PressFrame : public QFrame {
public:
    explicit PressFrame(QWidget* parent = nullptr, std::function<void()> command = {});
    void set_command(std::function<void()> command) { command_ = std::move(command); }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> command_;
};
