// The token prompt and keychain flow of the window, with scripted dialogs, a fake
// keychain and a real HTTPS server standing in for the Discogs API.

#include "discogs/discogs_client.h"
#include "discogs/fake_secret_store.h"
#include "support/test_app.h"
#include "support/tls_server.h"

#include <gtest/gtest.h>

using Kind = ScriptedDialogs::Kind;

namespace {

// Compared whole with the recorded prompt, so the wording and the line break after the first
// sentence both count. It is the prompt expected when is_macos is true and a secret store is set.
const char* const MACOS_PROMPT =
    "Enter your personal Discogs token:\n"
    "Your token is stored in your personal macOS Keychain, not in the exported database.";
// Elsewhere without a system keyring (the test app has none).
const char* const SESSION_ONLY_PROMPT =
    "Enter your personal Discogs token:\n"
    "No system keyring answers: your token is kept only while the app runs.";

}  // namespace

TEST(DiscogsToken, PromptIsMaskedAndATrimmedTokenIsSentForThisSessionOnly)
{
    TestCa ca;
    TlsServer api(ca, {"api.discogs.com"});
    api.respond("/releases/1", 200, R"({"id": 1})");
    TestApp t;
    t.env.ca_bundle_path = ca.cert_file();
    t.env.connect_to = {{"api.discogs.com:443", api.address()}};
    VinylApp& app = t.start();

    t.dialogs->text_answers.push_back(QString("  tok-123 \t"));
    app.services().discogs().ask_for_token(&app);
    ASSERT_EQ(t.dialogs->calls.size(), 2u);
    const auto& prompt = t.dialogs->calls[0];
    EXPECT_EQ(prompt.kind, Kind::Text);
    EXPECT_EQ(prompt.title, "Discogs API Token");
    EXPECT_EQ(prompt.text, SESSION_ONLY_PROMPT);
    EXPECT_TRUE(prompt.masked);
    EXPECT_EQ(prompt.owner, &app);
    EXPECT_EQ(t.dialogs->calls[1].kind, Kind::Info);
    EXPECT_EQ(t.dialogs->calls[1].title, "Discogs");
    EXPECT_EQ(t.dialogs->calls[1].text, "Token saved for this session only.");
    EXPECT_EQ(app.services().discogs().read_token(), "tok-123");

    // A lookup thread takes the session along and the request carries the trimmed token.
    const DiscogsSession session = app.services().discogs().session();
    EXPECT_EQ(discogs_request(session, "/releases/1")["id"], 1);
    EXPECT_EQ(api.requests().at(0).header("Authorization"), "Discogs token=tok-123");

    // Nothing kept it: the next run starts without a token.
    TestApp next;
    EXPECT_EQ(next.start().services().discogs().read_token(), "");
}

TEST(DiscogsToken, CancelOrBlankAnswersChangeNothing)
{
    TestApp t;
    VinylApp& app = t.start();
    app.services().discogs().token()->set("kept");

    app.services().discogs().ask_for_token(&app);  // cancelled
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(app.services().discogs().read_token(), "kept");

    t.dialogs->text_answers.push_back(QString(" \t  "));
    t.dialogs->text_answers.push_back(QString(""));
    app.services().discogs().ask_for_token(&app);
    app.services().discogs().ask_for_token(&app);
    ASSERT_EQ(t.dialogs->calls.size(), 5u);
    for (size_t i : {2u, 4u}) {
        EXPECT_EQ(t.dialogs->calls[i].kind, Kind::Warning);
        EXPECT_EQ(t.dialogs->calls[i].title, "Token");
        EXPECT_EQ(t.dialogs->calls[i].text, "The token cannot be empty.");
    }
    EXPECT_EQ(app.services().discogs().read_token(), "kept");
}

TEST(DiscogsToken, OnMacosTheKeychainKeepsTheTokenBetweenRuns)
{
    auto keychain = std::make_shared<FakeSecretStore>();
    {
        TestApp t;
        t.env.is_macos = true;
        t.env.secret_store = keychain;
        VinylApp& app = t.start();
        EXPECT_EQ(app.services().discogs().read_token(), "");

        t.dialogs->text_answers.push_back(QString(" first "));
        app.services().discogs().ask_for_token(&app);
        t.dialogs->text_answers.push_back(QString("second"));
        app.services().discogs().ask_for_token(&app);
        ASSERT_EQ(t.dialogs->calls.size(), 4u);
        EXPECT_EQ(t.dialogs->calls[0].text, MACOS_PROMPT);
        EXPECT_EQ(t.dialogs->calls[1].kind, Kind::Info);
        EXPECT_EQ(t.dialogs->calls[1].title, "Discogs");
        EXPECT_EQ(t.dialogs->calls[1].text, "Token securely saved in macOS Keychain.");
        // One item, updated in place.
        const std::map<std::pair<std::string, std::string>, std::string> expected = {
            {{"MorvelVinylLibraryDiscogs", "discogs"}, "second"}};
        EXPECT_EQ(keychain->items, expected);
        EXPECT_EQ(app.services().discogs().read_token(), "second");
    }
    TestApp next;
    next.env.is_macos = true;
    next.env.secret_store = keychain;
    VinylApp& app = next.start();
    EXPECT_EQ(app.services().discogs().token()->get(), "");
    EXPECT_EQ(app.services().discogs().read_token(), "second");
    EXPECT_EQ(app.services().discogs().token()->get(), "second");
}

TEST(DiscogsToken, KeychainRefusalIsReportedAndTheOldTokenStays)
{
    auto keychain = std::make_shared<FakeSecretStore>();
    keychain->refusal = "  User interaction is not allowed.\n";
    TestApp t;
    t.env.is_macos = true;
    t.env.secret_store = keychain;
    VinylApp& app = t.start();
    app.services().discogs().token()->set("old");

    t.dialogs->text_answers.push_back(QString("new"));
    app.services().discogs().ask_for_token(&app);
    ASSERT_EQ(t.dialogs->calls.size(), 2u);
    EXPECT_EQ(t.dialogs->calls[1].kind, Kind::Error);
    EXPECT_EQ(t.dialogs->calls[1].title, "Keychain Error");
    EXPECT_EQ(t.dialogs->calls[1].text, "Could not save token in Keychain: User interaction is not allowed.");
    EXPECT_EQ(app.services().discogs().read_token(), "old");
    EXPECT_TRUE(keychain->items.empty());
}

// Elsewhere a keyring that refuses the store leaves the token for this run and says why;
// the macOS keychain's texts and its keeping of the old token are not used there.
TEST(DiscogsToken, KeyringRefusalElsewhereKeepsTheNewTokenForTheRun)
{
    auto keyring = std::make_shared<FakeSecretStore>();
    keyring->refusal = " Cannot create an item in a locked collection\n";
    TestApp t;
    t.env.secret_store = keyring;
    t.write_settings(R"({"language": "hu", "theme": "dark"})");
    VinylApp& app = t.start();
    app.services().discogs().token()->set("old");

    t.dialogs->text_answers.push_back(QString("new"));
    app.services().discogs().ask_for_token(&app);
    ASSERT_EQ(t.dialogs->calls.size(), 2u);
    EXPECT_EQ(t.dialogs->calls[0].text,
              QString::fromUtf8("Enter your personal Discogs token:\n"
                                "A tokenedet a rendszer kulcstartójában tároljuk, nem az exportált adatbázisban."));
    EXPECT_EQ(t.dialogs->calls[1].kind, Kind::Warning);
    EXPECT_EQ(t.dialogs->calls[1].text,
              QString::fromUtf8("A rendszer kulcstartója nem fogadta el a tokent, ezért csak addig őrizzük, amíg "
                                "az alkalmazás fut: Cannot create an item in a locked collection"));
    EXPECT_EQ(app.services().discogs().read_token(), "new");
    EXPECT_TRUE(keyring->items.empty());
}

// A typed or pasted text that cannot be a Discogs token is refused at the prompt, in the
// user's language, and the old token stays. The input field cuts a paste at 32,767
// characters, so a cut paste must still be refused as too long.
TEST(DiscogsToken, PromptRefusesTextsThatCannotBeATokenAndKeepsTheOldOne)
{
    const QString too_long = QString::fromUtf8("The token is longer than any Discogs token (more than 200 characters).");
    const QString bad_character =
        QString::fromUtf8("The token holds a space, a line break or another character that no Discogs token has.");
    struct Case {
        const char* name;
        QString answer;
        const char* language;
        QString expected;  // the warning; empty: accepted
    };
    const Case cases[] = {
        {"a megabyte paste", QString(1 << 20, QChar('a')), "en", too_long},
        {"the field's cut of it", QString(32767, QChar('a')), "en", too_long},
        {"one over the limit", QString(201, QChar('a')), "en", too_long},
        {"at the limit", QString(200, QChar('a')), "en", {}},
        {"line break inside", QString("abc\ndef"), "en", bad_character},
        {"carriage return and line feed", QString("abc\r\ndef"), "en", bad_character},
        {"space inside", QString("abc def"), "en", bad_character},
        {"tab inside", QString("abc\tdef"), "en", bad_character},
        {"delete character", QString("abc") + QChar(0x7f), "en", bad_character},
        {"no-break space", QString("abc") + QChar(0xa0) + "def", "en", bad_character},
        {"non-ASCII letter", QString::fromUtf8("tökéletes"), "en", bad_character},
        {"too long in Hungarian", QString(300, QChar('a')), "hu",
         QString::fromUtf8("A token hosszabb bármely Discogs-tokennél (200 karakternél több).")},
        {"line break in Hungarian", QString("abc\ndef"), "hu",
         QString::fromUtf8("A tokenben szóköz, sortörés vagy más olyan karakter van, amilyen egy Discogs-tokenben "
                           "sosincs.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp t;
        t.write_settings(std::string(R"({"language": ")") + c.language + R"(", "theme": "dark"})");
        VinylApp& app = t.start();
        app.services().discogs().token()->set("old");
        t.dialogs->text_answers.push_back(c.answer);
        app.services().discogs().ask_for_token(&app);
        ASSERT_EQ(t.dialogs->calls.size(), 2u);
        if (c.expected.isEmpty()) {
            EXPECT_EQ(t.dialogs->calls[1].kind, Kind::Info);
            EXPECT_EQ(app.services().discogs().read_token(), c.answer.toStdString());
            continue;
        }
        EXPECT_EQ(t.dialogs->calls[1].kind, Kind::Warning);
        EXPECT_EQ(t.dialogs->calls[1].title, "Token");
        EXPECT_EQ(t.dialogs->calls[1].text, c.expected);
        EXPECT_EQ(app.services().discogs().read_token(), "old");
    }
}

// A token kept in the keyring, or in memory, in a form that cannot be sent is never put
// in a request: it counts as no token, and the next prompt reports it once, first.
TEST(DiscogsToken, StoredTokenThatCannotBeSentIsReportedOnceAndNeverSent)
{
    TestCa ca;
    TlsServer api(ca, {"api.discogs.com"});
    api.respond("/releases/1", 200, R"({"id": 1})");
    auto keyring = std::make_shared<FakeSecretStore>();
    keyring->items[{DISCOGS_KEYCHAIN_SERVICE, DISCOGS_KEYCHAIN_ACCOUNT}] = " tok-1\nX-Other: 1\n";
    TestApp t;
    t.env.ca_bundle_path = ca.cert_file();
    t.env.connect_to = {{"api.discogs.com:443", api.address()}};
    t.env.secret_store = keyring;
    t.write_settings(R"({"language": "hu", "theme": "dark"})");
    VinylApp& app = t.start();
    const QString message = QString::fromUtf8(
        "A tokenben szóköz, sortörés vagy más olyan karakter van, amilyen egy Discogs-tokenben sosincs.");

    const DiscogsSession session = app.services().discogs().session();
    EXPECT_EQ(app.services().discogs().read_token(), "");
    try {
        discogs_request(session, "/releases/1");
        ADD_FAILURE() << "a request was made";
    } catch (const RequestFailure& f) {
        EXPECT_STREQ(f.what(), "Missing Discogs API token.");
    }
    // Handed straight to the client, it is refused before any connection too.
    EXPECT_THROW(session.clients->request("tok-1\r\nX-Other: 1", "/releases/1"), RequestFailure);
    EXPECT_TRUE(api.requests().empty());

    // Reported once, before the prompt, though every lookup finds it again.
    app.services().discogs().ask_for_token(&app);  // cancelled
    EXPECT_EQ(app.services().discogs().read_token(), "");
    app.services().discogs().ask_for_token(&app);
    ASSERT_EQ(t.dialogs->calls.size(), 3u);
    EXPECT_EQ(t.dialogs->calls[0].kind, Kind::Warning);
    EXPECT_EQ(t.dialogs->calls[0].title, "Token");
    EXPECT_EQ(t.dialogs->calls[0].text, message);
    EXPECT_EQ(t.dialogs->calls[1].kind, Kind::Text);
    EXPECT_EQ(t.dialogs->calls[2].kind, Kind::Text);

    // A token in memory in such a form is dropped and reported the same way.
    app.services().discogs().token()->set("tok 2");
    keyring->items.clear();
    EXPECT_EQ(app.services().discogs().read_token(), "");
    EXPECT_EQ(app.services().discogs().token()->get(), "");
    app.services().discogs().ask_for_token(&app);
    ASSERT_EQ(t.dialogs->calls.size(), 5u);
    EXPECT_EQ(t.dialogs->calls[3].text, message);
    EXPECT_TRUE(api.requests().empty());
}
