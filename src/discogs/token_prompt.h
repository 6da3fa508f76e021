#pragma once
// Asking the user for their Discogs token and keeping it: in the keychain where the
// session has one (macOS), otherwise for this run only.

#include "discogs/discogs_client.h"

class Dialogs;
class QWidget;

// Shows the masked token prompt owned by `owner`, then stores the trimmed answer and
// tells the user where it went. A cancelled prompt changes nothing; an empty answer
// is refused with a warning; a keychain failure is shown and keeps the old token.
void set_discogs_token(Dialogs& dialogs, QWidget* owner, const DiscogsSession& session);
