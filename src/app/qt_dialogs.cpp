#include "app/dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

void QtDialogs::message(QWidget* owner, MessageKind kind, const QString& title, const QString& text)
{
    switch (kind) {
    case MessageKind::Info: QMessageBox::information(owner, title, text); break;
    case MessageKind::Warning: QMessageBox::warning(owner, title, text); break;
    case MessageKind::Error: QMessageBox::critical(owner, title, text); break;
    }
}

bool QtDialogs::ask_yes_no(QWidget* owner, const QString& title, const QString& text)
{
    return QMessageBox::question(owner, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::ask_text(QWidget* owner, const QString& title, const QString& prompt,
                                           bool masked, const QString& initial)
{
    bool ok = false;
    const QString value = QInputDialog::getText(owner, title, prompt,
                                                masked ? QLineEdit::Password : QLineEdit::Normal, initial, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QString> QtDialogs::open_file(QWidget* owner, const QString& title, const QString& filter)
{
    const QString path = QFileDialog::getOpenFileName(owner, title, QString(), filter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> QtDialogs::save_file(QWidget* owner, const QString& title, const QString& suggested_name,
                                            const QString& filter)
{
    const QString path = QFileDialog::getSaveFileName(owner, title, suggested_name, filter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}
