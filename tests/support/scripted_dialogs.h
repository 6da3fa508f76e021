/*
 * Stands in for the Dialogs interface in tests: the code under test asks as usual, gets its answer
 * at once, and the test then reads what was asked. Answers go in before the action that triggers
 * the dialog, because an empty queue answers no or cancelled straight away. The PrintTo overloads
 * give readable values in GoogleTest failures.
 */
#pragma once
// Dialogs for tests: records every call and returns planned answers in order.

#include "platform/dialogs.h"
#include "support/qt_print.h"

#include <QPointer>
#include <QWidget>
#include <deque>
#include <optional>
#include <vector>

class ScriptedDialogs : public Dialogs {
public:
    enum class Kind { Info, Warning, Error, YesNo, Text, OpenFile, SaveFile };
    struct Call {
        Kind kind;
        QString title;
        // The message or question; for ask_text the prompt, for save_file the suggested name, and
        // empty for open_file.
        QString text;
        QWidget* owner = nullptr;
        bool masked = false;
        // Yes/no questions only: the icon and the default button asked for.
        QuestionIcon icon = QuestionIcon::Question;
        DefaultAnswer default_answer = DefaultAnswer::No;
    };

    std::vector<Call> calls;
    std::deque<bool> yes_no_answers;                    // default when empty: no
    std::deque<std::optional<QString>> text_answers;    // default when empty: cancelled
    std::deque<std::optional<QString>> file_answers;    // default when empty: cancelled

    void message(QWidget* owner, MessageKind kind, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* owner, const QString& title, const QString& text, QuestionIcon icon,
                    DefaultAnswer default_answer) override;
    std::optional<QString> ask_text(QWidget* owner, const QString& title, const QString& prompt, bool masked,
                                    const QString& initial) override;
    std::optional<QString> open_file(QWidget* owner, const QString& title, const QString& filter) override;
    std::optional<QString> save_file(QWidget* owner, const QString& title, const QString& suggested_name,
                                     const QString& filter) override;

    // Null before the first call. The pointer goes into the calls vector, so use it before another
    // dialog is recorded.
    const Call* last() const { return calls.empty() ? nullptr : &calls.back(); }
};

inline void PrintTo(QuestionIcon icon, std::ostream* os)
{
    *os << (icon == QuestionIcon::Warning ? "QuestionIcon::Warning" : "QuestionIcon::Question");
}

inline void PrintTo(DefaultAnswer answer, std::ostream* os)
{
    *os << (answer == DefaultAnswer::Yes ? "DefaultAnswer::Yes" : "DefaultAnswer::No");
}
