// The Discogs token as the window handles it: the masked prompt, the keychain on
// macOS, and the session handed to lookup threads.

#include "app/dialogs.h"
#include "app/vinyl_app.h"
#include "discogs/discogs_client.h"
#include "platform/secret_store.h"

// The token starts empty, so on macOS the first lookup reads it from the keychain.
std::shared_ptr<DiscogsToken> VinylApp::_make_discogs_token()
{
    return std::make_shared<DiscogsToken>();
}

// Both clients inside get the same transport settings and the default timeouts. The object is
// const, so sessions can share it between threads.
std::shared_ptr<const DiscogsClients> VinylApp::_make_discogs_clients(const AppEnvironment& environment)
{
    HttpsTransport transport;
    transport.ca_bundle = environment.ca_bundle_path;
    transport.connect_to = environment.connect_to;
    return std::make_shared<const DiscogsClients>(
        DiscogsHosts{environment.discogs_api_host, environment.discogs_image_hosts}, transport);
}

// The session holds shared pointers, so its token and clients outlive the window if a lookup still
// runs. The token object is the same one, not a copy: a token set later is seen by sessions
// already handed out. Off macOS the keychain is null and only the in-memory token counts.
DiscogsSession VinylApp::discogs_session() const
{
    DiscogsSession session;
    session.token = discogs_token;
    session.keychain = env.is_macos ? env.secret_store : nullptr;
    session.clients = _discogs_clients;
    return session;
}

std::string VinylApp::read_discogs_token()
{
    // The leading "::" is needed: inside the class the plain name would find this member, which
    // takes no argument.
    return ::read_discogs_token(discogs_session());
}

bool VinylApp::_is_discogs_image_url(const std::string& url) const
{
    return _discogs_clients->_is_discogs_image_url(url);
}

void VinylApp::set_discogs_token()
{
    // These texts are shown in English in every language.
    const auto answer = dialogs().ask_text(
        this, "Discogs API Token",
        "Enter your personal Discogs token:\n"
        "Your token is stored in your personal macOS Keychain, not in the exported database.",
        true);
    if (!answer)
        return;
    // Pasted tokens often bring a line break or spaces along; input of only white space is then
    // caught as empty.
    const QString token = answer->trimmed();
    if (token.isEmpty()) {
        dialogs().message(this, MessageKind::Warning, "Token", "The token cannot be empty.");
        return;
    }
    const std::string text = token.toStdString();

    const DiscogsSession session = discogs_session();
    if (session.keychain) {
        // The keychain is written before the in-memory token. When storing fails, the method
        // returns with the previous token still in use, so memory never runs ahead of the keychain
        // here.
        const SecretStore::Result stored = session.keychain->store(DISCOGS_KEYCHAIN_SERVICE, DISCOGS_KEYCHAIN_ACCOUNT, text);
        if (!stored.ok) {
            dialogs().message(this, MessageKind::Error, "Keychain Error",
                              "Could not save token in Keychain: "
                                  + QString::fromStdString(stored.error).trimmed());
            return;
        }
        discogs_token->set(text);
        dialogs().message(this, MessageKind::Info, "Discogs", "Token securely saved in macOS Keychain.");
        return;
    }
    discogs_token->set(text);
    dialogs().message(this, MessageKind::Info, "Discogs", "Token saved for this session only.");
}
