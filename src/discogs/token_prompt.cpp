#include "discogs/token_prompt.h"

#include "platform/dialogs.h"
#include "platform/secret_store.h"

void set_discogs_token(Dialogs& dialogs, QWidget* owner, const DiscogsSession& session)
{
    // These texts are shown in English in every language.
    const auto answer = dialogs.ask_text(
        owner, "Discogs API Token",
        "Enter your personal Discogs token:\n"
        "Your token is stored in your personal macOS Keychain, not in the exported database.",
        true);
    if (!answer)
        return;
    const QString token = answer->trimmed();
    if (token.isEmpty()) {
        dialogs.message(owner, MessageKind::Warning, "Token", "The token cannot be empty.");
        return;
    }
    const std::string text = token.toStdString();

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
