/*
 * Records each dialog request and answers it from queues the test fills beforehand, so no real
 * window opens and nothing blocks. Each override first appends a Call to calls, then pops the
 * front of its answer queue; messages have no answer to give. open_file and save_file draw from
 * the same file_answers, so a test must queue those in the order the code will ask.
 */
#include "support/scripted_dialogs.h"

namespace {

// The next planned answer; cancelled when none is left.
std::optional<QString> take(std::deque<std::optional<QString>>& answers)
{
    if (answers.empty())
        return std::nullopt;
    // Both are read before pop_front(), which destroys the front element. A queued nullopt uses up
    // its turn, while a queued empty QString is returned as a real answer.
    const bool given = answers.front().has_value();
    const QString value = given ? *answers.front() : QString();
    answers.pop_front();
    if (!given)
        return std::nullopt;
    return value;
}

}  // namespace

void ScriptedDialogs::message(QWidget* owner, MessageKind kind, const QString& title, const QString& text)
{
    const Kind k = kind == MessageKind::Info ? Kind::Info : kind == MessageKind::Warning ? Kind::Warning : Kind::Error;
    calls.push_back({k, title, text, owner});
}

bool ScriptedDialogs::ask_yes_no(QWidget* owner, const QString& title, const QString& text, QuestionIcon icon,
                                 DefaultAnswer default_answer)
{
    calls.push_back({Kind::YesNo, title, text, owner, false, icon, default_answer});
    if (yes_no_answers.empty())
        return false;
    const bool answer = yes_no_answers.front();
    yes_no_answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::ask_text(QWidget* owner, const QString& title, const QString& prompt,
                                                 bool masked, const QString&)
{
    calls.push_back({Kind::Text, title, prompt, owner, masked});
    return take(text_answers);
}

std::optional<QString> ScriptedDialogs::open_file(QWidget* owner, const QString& title, const QString&)
{
    calls.push_back({Kind::OpenFile, title, {}, owner});
    return take(file_answers);
}

std::optional<QString> ScriptedDialogs::save_file(QWidget* owner, const QString& title, const QString& suggested,
                                                  const QString&)
{
    calls.push_back({Kind::SaveFile, title, suggested, owner});
    return take(file_answers);
}
