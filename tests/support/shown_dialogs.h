#pragma once
// Reading the real dialogs while they are up: a call that shows a modal dialog runs
// its own event loop, in which a test's zero-delay timer finds the dialog.

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

// Runs `inspect` on the modal dialog the next call shows, once it is up; `inspect`
// closes it (or arranges the next dialog and answers it).
inline void when_dialog_shows(std::function<void(QDialog*)> inspect)
{
    QTimer::singleShot(0, [inspect = std::move(inspect)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no dialog shows";
            return;
        }
        inspect(dialog);
    });
}

// The texts of the dialog's visible push buttons, sorted.
inline QStringList button_texts(const QWidget* dialog)
{
    QStringList texts;
    for (const auto* button : dialog->findChildren<QPushButton*>())
        if (button->isVisible())
            texts << button->text();
    texts.sort();
    return texts;
}

// The texts of the dialog's visible labels and the tips of its visible tool buttons, sorted.
inline QStringList label_texts(const QWidget* dialog)
{
    QStringList texts;
    for (const auto* label : dialog->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            texts << label->text();
    for (const auto* button : dialog->findChildren<QToolButton*>())
        if (button->isVisible() && !button->toolTip().isEmpty())
            texts << button->toolTip();
    texts.sort();
    return texts;
}

inline QStringList header_texts(const QAbstractItemModel& model)
{
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column)
        texts << model.headerData(column, Qt::Horizontal).toString();
    return texts;
}
