#pragma once
// The real dialogs: Qt's message boxes, input dialogs and file dialogs.

#include "platform/dialogs.h"

class QInputDialog;
class QMessageBox;

class QtDialogs : public Dialogs {
public:
    void message(QWidget* owner, MessageKind kind, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* owner, const QString& title, const QString& text, QuestionIcon icon,
                    DefaultAnswer default_answer) override;
    std::optional<QString> ask_text(QWidget* owner, const QString& title, const QString& prompt, bool masked,
                                    const QString& initial) override;
    std::optional<QString> open_file(QWidget* owner, const QString& title, const QString& filter) override;
    std::optional<QString> save_file(QWidget* owner, const QString& title, const QString& suggested_name,
                                     const QString& filter) override;

    // The box ask_yes_no shows, not yet shown; the caller owns it.
    static QMessageBox* question_box(QWidget* owner, const QString& title, const QString& text, QuestionIcon icon,
                                     DefaultAnswer default_answer);
    // The prompt ask_text shows, not yet shown; the caller owns it.
    static QInputDialog* text_prompt(QWidget* owner, const QString& title, const QString& prompt, bool masked,
                                     const QString& initial = {});
};
