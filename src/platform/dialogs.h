#pragma once
// Every message box, question, text prompt and file dialog of the application goes
// through this interface. QtDialogs (app/qt_dialogs.h) shows the real ones; tests
// script the answers. Widget-free modules reach the user through it too.

#include <QString>
#include <optional>

class QWidget;

enum class MessageKind { Info, Warning, Error };

// The icon of a yes/no question: the question mark, or the warning sign for a step
// that cannot be undone.
enum class QuestionIcon { Question, Warning };
// The answer that Return (or the highlighted button) gives.
enum class DefaultAnswer { Yes, No };

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The language ("en" or "hu") of the dialogs' own texts: their buttons and the file
    // dialogs' labels, columns and dates. The window sets it at start and at every change
    // of language; the texts a caller passes are already in that language.
    virtual void use_language(const QString& language) { (void)language; }

    virtual void message(QWidget* owner, MessageKind kind, const QString& title, const QString& text) = 0;
    // Yes/no question with the given icon and default button; true for yes. Closing the
    // box without answering counts as no.
    virtual bool ask_yes_no(QWidget* owner, const QString& title, const QString& text, QuestionIcon icon,
                            DefaultAnswer default_answer) = 0;
    // Single-line prompt; nothing when cancelled. `masked` hides what is typed.
    virtual std::optional<QString> ask_text(QWidget* owner, const QString& title, const QString& prompt,
                                            bool masked = false, const QString& initial = {}) = 0;
    // File dialogs; nothing when cancelled. `filter` is a Qt name filter such as "Database (*.db)".
    virtual std::optional<QString> open_file(QWidget* owner, const QString& title, const QString& filter) = 0;
    virtual std::optional<QString> save_file(QWidget* owner, const QString& title,
                                             const QString& suggested_name, const QString& filter) = 0;
};
