#pragma once
// Asking the user for their Discogs token and keeping it: in the macOS keychain, in
// the system keyring elsewhere when one answers, otherwise for this run only.

#include "discogs/discogs_client.h"

class Dialogs;
class QWidget;

#include <QString>

#include <functional>

// Turns an English interface text into the current language.
using TokenTextTranslator = std::function<QString(const QString&)>;

// Shows the masked token prompt owned by `owner`, then stores the trimmed answer and
// tells the user where it went. A cancelled prompt changes nothing; an empty answer,
// or one that cannot be a Discogs token, is refused with a warning; a stored token
// refused since the last prompt is reported before it. On macOS a keychain failure is
// shown and keeps the old token; elsewhere the token is kept for the run and a
// keyring failure is shown. `translate` gives the texts of the system keyring and of
// the token's form in the current language (the other macOS ones stay English).
void set_discogs_token(Dialogs& dialogs, QWidget* owner, const DiscogsSession& session,
                       const TokenTextTranslator& translate);
