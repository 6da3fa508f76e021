#include "discogs/token_prompt.h"

#include "platform/dialogs.h"
#include "platform/secret_store.h"

#include <QString>

#include <optional>
#include <string>

namespace {

const char* const TOKEN_PROMPT_FIRST_LINE = "Enter your personal Discogs token:\n";

// The masked prompt with `second_line` under its first; the trimmed answer, or nothing
// when the prompt was cancelled or the answer was empty or cannot be a token (then
// after a warning). A token refused since the last prompt is reported first.
std::optional<std::string> ask_token(Dialogs& dialogs, QWidget* owner, const DiscogsSession& session,
                                     const QString& second_line, const TokenTextTranslator& translate)
{
    if (const auto refused = session.token->take_refusal())
        dialogs.message(owner, MessageKind::Warning, "Token", translate(discogs_token_problem_text(*refused)));

    const auto answer = dialogs.ask_text(owner, "Discogs API Token", QString(TOKEN_PROMPT_FIRST_LINE) + second_line, true);
    if (!answer)
        return std::nullopt;
    const QString token = answer->trimmed();
    if (token.isEmpty()) {
        dialogs.message(owner, MessageKind::Warning, "Token", "The token cannot be empty.");
        return std::nullopt;
    }
    // The input field cuts a paste at its own limit, far above any token's length, so a
    // cut paste is still refused here as too long rather than kept in part.
    std::string text = token.toStdString();
    if (const auto problem = discogs_token_problem(text)) {
        dialogs.message(owner, MessageKind::Warning, "Token", translate(discogs_token_problem_text(*problem)));
        return std::nullopt;
    }
    return text;
}

// macOS: these texts are shown in English in every language (the refusals of a token's
// form excepted).
void set_token_in_keychain(Dialogs& dialogs, QWidget* owner, const DiscogsSession& session,
                           const TokenTextTranslator& translate)
{
    const std::optional<std::string> asked =
        ask_token(dialogs, owner, session,
                  "Your token is stored in your personal macOS Keychain, not in the exported database.", translate);
    if (!asked)
        return;
    const std::string& text = *asked;

    if (session.keychain) {
        const SecretStore::Result stored =
            session.keychain->store(DISCOGS_KEYCHAIN_SERVICE, DISCOGS_KEYCHAIN_ACCOUNT, text);
        if (!stored.ok) {
            dialogs.message(owner, MessageKind::Error, "Keychain Error",
                            "Could not save token in Keychain: " + QString::fromStdString(stored.error).trimmed());
            return;
        }
        session.token->set(text);
        dialogs.message(owner, MessageKind::Info, "Discogs", "Token securely saved in macOS Keychain.");
        return;
    }
    session.token->set(text);
    dialogs.message(owner, MessageKind::Info, "Discogs", "Token saved for this session only.");
}

// Other desktops: the system keyring when one answers, otherwise this run only. The
// prompt's second line says which, before the token is typed, and for a locked keyring
// that it will ask to be unlocked.
void set_token_in_keyring(Dialogs& dialogs, QWidget* owner, const DiscogsSession& session,
                          const TokenTextTranslator& translate)
{
    const SecretStore::State state = session.keychain ? session.keychain->state() : SecretStore::State::Silent;
    QString where;
    switch (state) {
    case SecretStore::State::Open:
        where = translate("Your token is stored in the system keyring, not in the exported database.");
        break;
    case SecretStore::State::Locked:
        where = translate("The system keyring is locked: it asks to be unlocked when the token is saved, and if "
                          "you decline, your token is kept only while the app runs.");
        break;
    case SecretStore::State::Silent:
        where = translate("No system keyring answers: your token is kept only while the app runs.");
        break;
    }
    const std::optional<std::string> asked = ask_token(dialogs, owner, session, where, translate);
    if (!asked)
        return;
    const std::string& text = *asked;

    // The token is held for this run whatever the keyring does with it.
    session.token->set(text);
    if (state != SecretStore::State::Silent) {
        const SecretStore::Result stored =
            session.keychain->store(DISCOGS_KEYCHAIN_SERVICE, DISCOGS_KEYCHAIN_ACCOUNT, text);
        if (stored.ok) {
            dialogs.message(owner, MessageKind::Info, "Discogs",
                            translate("Token saved in the system keyring."));
            return;
        }
        if (stored.locked) {
            dialogs.message(owner, MessageKind::Warning, "Discogs",
                            translate("The system keyring stayed locked, so your token is kept only while the app "
                                      "runs."));
            return;
        }
        // Gone or silent since the prompt opened, or refusing the item.
        dialogs.message(owner, MessageKind::Warning, "Discogs",
                        translate("The system keyring did not take the token, so it is kept only while the app "
                                "runs:")
                            + " " + QString::fromStdString(stored.error).trimmed());
        return;
    }
    dialogs.message(owner, MessageKind::Info, "Discogs", "Token saved for this session only.");
}

}  // namespace

void set_discogs_token(Dialogs& dialogs, QWidget* owner, const DiscogsSession& session,
                       const TokenTextTranslator& translate)
{
    if (session.macos)
        set_token_in_keychain(dialogs, owner, session, translate);
    else
        set_token_in_keyring(dialogs, owner, session, translate);
}
