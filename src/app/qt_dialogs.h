#pragma once
// The real dialogs: Qt's message boxes, input dialogs and file dialogs, with Qt's own
// texts (standard buttons, file dialog labels) in the window's language.

#include "platform/dialogs.h"

#include <memory>

class QFileDialog;
class QInputDialog;
class QMessageBox;
class QTranslator;

class QtDialogs : public Dialogs {
public:
    QtDialogs();
    ~QtDialogs() override;

    // Installs Qt's own catalogue for `language` (qtbase_<language>.qm from Qt's
    // translations folder) in place of the one before; English needs none. Qt's texts
    // stay English when the catalogue is missing; the buttons the application names
    // itself follow `language` all the same.
    void use_language(const QString& language) override;

    void message(QWidget* owner, MessageKind kind, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* owner, const QString& title, const QString& text, QuestionIcon icon,
                    DefaultAnswer default_answer) override;
    std::optional<QString> ask_text(QWidget* owner, const QString& title, const QString& prompt, bool masked,
                                    const QString& initial) override;
    std::optional<QString> open_file(QWidget* owner, const QString& title, const QString& filter) override;
    std::optional<QString> save_file(QWidget* owner, const QString& title, const QString& suggested_name,
                                     const QString& filter) override;

    // The box ask_yes_no shows, not yet shown; the caller owns it.
    QMessageBox* question_box(QWidget* owner, const QString& title, const QString& text, QuestionIcon icon,
                              DefaultAnswer default_answer) const;
    // The prompt ask_text shows, not yet shown; the caller owns it.
    QInputDialog* text_prompt(QWidget* owner, const QString& title, const QString& prompt, bool masked,
                              const QString& initial = {}) const;
    // The dialog open_file and save_file show, not yet shown; the caller owns it.
    QFileDialog* file_dialog(QWidget* owner, const QString& title, const QString& start, const QString& filter,
                             bool save) const;

private:
    QString language_ = QStringLiteral("en");
    std::unique_ptr<QTranslator> translator_;
};
