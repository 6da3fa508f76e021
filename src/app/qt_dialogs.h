#pragma once
// The real dialogs: Qt's message boxes, input dialogs and file dialogs.

#include "platform/dialogs.h"

class QInputDialog;

class QtDialogs : public Dialogs {
public:
    void message(QWidget* owner, MessageKind kind, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* owner, const QString& title, const QString& text) override;
    std::optional<QString> ask_text(QWidget* owner, const QString& title, const QString& prompt, bool masked,
                                    const QString& initial) override;
    std::optional<QString> open_file(QWidget* owner, const QString& title, const QString& filter) override;
    std::optional<QString> save_file(QWidget* owner, const QString& title, const QString& suggested_name,
                                     const QString& filter) override;

    // The prompt ask_text shows, not yet shown; the caller owns it.
    static QInputDialog* text_prompt(QWidget* owner, const QString& title, const QString& prompt, bool masked,
                                     const QString& initial = {});
};
