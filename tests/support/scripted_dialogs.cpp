#include "support/scripted_dialogs.h"

void ScriptedDialogs::message(QWidget* owner, MessageKind kind, const QString& title, const QString& text)
{
    const Kind k = kind == MessageKind::Info ? Kind::Info : kind == MessageKind::Warning ? Kind::Warning : Kind::Error;
    calls.push_back({k, title, text, owner});
}

bool ScriptedDialogs::ask_yes_no(QWidget* owner, const QString& title, const QString& text)
{
    calls.push_back({Kind::YesNo, title, text, owner});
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
    if (text_answers.empty())
        return std::nullopt;
    auto answer = text_answers.front();
    text_answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::open_file(QWidget* owner, const QString& title, const QString&)
{
    calls.push_back({Kind::OpenFile, title, {}, owner});
    if (file_answers.empty())
        return std::nullopt;
    auto answer = file_answers.front();
    file_answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::save_file(QWidget* owner, const QString& title, const QString& suggested,
                                                  const QString&)
{
    calls.push_back({Kind::SaveFile, title, suggested, owner});
    if (file_answers.empty())
        return std::nullopt;
    auto answer = file_answers.front();
    file_answers.pop_front();
    return answer;
}
