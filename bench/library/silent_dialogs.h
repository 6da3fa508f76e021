/*
 * Answers the application's dialog calls without opening a window, so an unattended tool never
 * waits for a person. Messages are written out as UTF-8, while the other overrides ignore their
 * arguments and return a fixed refusal.
 */
#pragma once
// Dialogs for the developer tools: questions answer no, messages go to stderr.

#include "platform/dialogs.h"

#include <cstdio>

class SilentDialogs : public Dialogs {
public:
    void message(QWidget*, MessageKind, const QString& title, const QString& text) override
    {
        std::fprintf(stderr, "message: %s: %s\n", title.toUtf8().constData(), text.toUtf8().constData());
    }
    bool ask_yes_no(QWidget*, const QString&, const QString&, QuestionIcon, DefaultAnswer) override { return false; }
    // nullopt means no answer at all, which a caller can tell apart from an empty text.
    std::optional<QString> ask_text(QWidget*, const QString&, const QString&, bool, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> open_file(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> save_file(QWidget*, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
};
