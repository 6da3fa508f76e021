#pragma once
// A row of buttons that wraps: items are laid out left to right at their preferred
// widths, and an item that would reach past the right edge starts a new line. The row
// asks for the height its lines need at the width it is given, so a narrow window
// shows every button whole on two lines instead of cutting the captions.

#include <QLayout>
#include <QList>

class WrappingRow : public QLayout {
public:
    explicit WrappingRow(int spacing, QWidget* parent = nullptr);
    ~WrappingRow() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` (only measures when `apply` is false); returns the
    // height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int gap_;
};
