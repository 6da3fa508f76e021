/*
 * Puts the application's questions to the user through Qt's modal dialogs and turns the outcome
 * into plain values. Each request blocks its caller until the user has answered, while Qt keeps
 * processing events. The yes/no and text dialogs are built by one method and run by another, so a
 * dialog can be had fully set up without being shown. Where a text or path is requested, no value
 * means that the user cancelled.
 */
#include "app/qt_dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <memory>

void QtDialogs::message(QWidget* owner, MessageKind kind, const QString& title, const QString& text)
{
    switch (kind) {
    case MessageKind::Info: QMessageBox::information(owner, title, text); break;
    case MessageKind::Warning: QMessageBox::warning(owner, title, text); break;
    case MessageKind::Error: QMessageBox::critical(owner, title, text); break;
    }
}

// Returns a box that is not yet shown. The caller may delete it; otherwise a non-null owner
// deletes it along with itself, as Qt parents do.
QMessageBox* QtDialogs::question_box(QWidget* owner, const QString& title, const QString& text, QuestionIcon icon,
                                     DefaultAnswer default_answer)
{
    auto* box = new QMessageBox(icon == QuestionIcon::Warning ? QMessageBox::Warning : QMessageBox::Question, title,
                                text, QMessageBox::Yes | QMessageBox::No, owner);
    box->setDefaultButton(default_answer == DefaultAnswer::Yes ? QMessageBox::Yes : QMessageBox::No);
    // Escape or closing the window counts as No, even when Yes is the default button that Enter
    // presses.
    box->setEscapeButton(QMessageBox::No);
    return box;
}

bool QtDialogs::ask_yes_no(QWidget* owner, const QString& title, const QString& text, QuestionIcon icon,
                           DefaultAnswer default_answer)
{
    // Deletes the box on return; left to its parent, each question asked would stay in memory as
    // long as the owner lives.
    std::unique_ptr<QMessageBox> box(question_box(owner, title, text, icon, default_answer));
    return box->exec() == QMessageBox::Yes;
}

// As with question_box, the dialog comes back unshown and the caller may delete it.
QInputDialog* QtDialogs::text_prompt(QWidget* owner, const QString& title, const QString& prompt, bool masked,
                                     const QString& initial)
{
    auto* dialog = new QInputDialog(owner);
    dialog->setWindowTitle(title);
    dialog->setLabelText(prompt);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    dialog->setTextValue(initial);
    if (masked) {
        // Hidden input shows one "*" per character, whatever the platform's style uses.
        if (auto* edit = dialog->findChild<QLineEdit*>())
            edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    }
    return dialog;
}

std::optional<QString> QtDialogs::ask_text(QWidget* owner, const QString& title, const QString& prompt,
                                           bool masked, const QString& initial)
{
    std::unique_ptr<QInputDialog> dialog(text_prompt(owner, title, prompt, masked, initial));
    // An accepted but empty entry is returned as an empty string, so callers can tell it from a
    // cancelled prompt, which gives no value.
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog->textValue();
}

std::optional<QString> QtDialogs::open_file(QWidget* owner, const QString& title, const QString& filter)
{
    // The empty third argument names no starting directory. Qt reports a cancelled choice as an
    // empty path, which becomes no value below.
    const QString path = QFileDialog::getOpenFileName(owner, title, QString(), filter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> QtDialogs::save_file(QWidget* owner, const QString& title, const QString& suggested_name,
                                            const QString& filter)
{
    // Only a path is chosen here; creating or writing the file is left to the caller. The
    // suggested name is what the dialog offers at first, and the user may change both name and
    // folder.
    const QString path = QFileDialog::getSaveFileName(owner, title, suggested_name, filter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}
