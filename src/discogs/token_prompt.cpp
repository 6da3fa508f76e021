#include "discogs/token_prompt.h"

#include "platform/dialogs.h"
#include "platform/secret_store.h"

#include <QString>

#include <optional>
#include <string>

namespace {

const char* const TOKEN_PROMPT_FIRST_LINE = "Enter your personal Discogs token:\n";

// The masked prompt with `second_line` under its first; the trimmed answer, or nothing
// when the prompt was cancelled or the answer was empty (then after a warning).
std::optional<std::string> ask_token(Dialogs& dialogs, QWidget* owner, const QString& second_line)
{
    const auto answer = dialogs.ask_text(owner, "Discogs API Token", QString(TOKEN_PROMPT_FIRST_LINE) + second_line, true);
    if (!answer)
        return std::nullopt;
    const QString token = answer->trimmed();
    if (token.isEmpty()) {
        dialogs.message(owner, MessageKind::Warning, "Token", "The token cannot be empty.");
        return std::nullopt;
    }
    return token.toStdString();
}

// macOS: these texts are shown in English in every language.
void set_token_in_keychain(Dialogs& dialogs, QWidget* owner, const DiscogsSession& session)
{
    const std::optional<std::string> asked = ask_token(
        dialogs, owner, "Your token is stored in your personal macOS Keychain, not in the exported database.");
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
// prompt's second line says which, before the token is typed.
void set_token_in_keyring(Dialogs& dialogs, QWidget* owner, const DiscogsSession& session,
                          const TokenTextTranslator& translate)
{
    const bool keyring = session.keychain && session.keychain->available();
    const QString where = keyring ? translate("Your token is stored in the system keyring, not in the exported database.")
                                  : translate("No system keyring answers: your token is kept only while the app runs.");
    const std::optional<std::string> asked = ask_token(dialogs, owner, where);
    if (!asked)
        return;
    const std::string& text = *asked;

    // The token is held for this run whatever the keyring does with it.
    session.token->set(text);
    if (keyring) {
        const SecretStore::Result stored =
            session.keychain->store(DISCOGS_KEYCHAIN_SERVICE, DISCOGS_KEYCHAIN_ACCOUNT, text);
        if (stored.ok) {
            dialogs.message(owner, MessageKind::Info, "Discogs",
                            translate("Token saved in the system keyring."));
            return;
        }
        // Locked and not unlocked, or gone since the prompt opened.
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
        set_token_in_keychain(dialogs, owner, session);
    else
        set_token_in_keyring(dialogs, owner, session, translate);
}
