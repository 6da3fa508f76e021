// The Discogs token in the system keyring, against a real Secret Service: the
// SystemKeyring tests run on a private session bus with an unlocked gnome-keyring-daemon
// (with_keyring.sh), the NoSystemKeyring tests with a bus address where nothing answers.

#include "discogs/discogs_client.h"
#include "platform/secret_store.h"
#include "support/test_app.h"

#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Kind = ScriptedDialogs::Kind;
namespace fs = std::filesystem;

namespace {

const char* const PROMPT_FIRST_LINE = "Enter your personal Discogs token:\n";

// The app as main() builds it on Linux, with the real keyring.
void use_system_keyring(TestApp& t)
{
    t.env.is_macos = false;
    t.env.secret_store = make_platform_secret_store();
}

// Every regular file under `dir` that holds `needle`.
std::vector<fs::path> files_holding(const fs::path& dir, const std::string& needle)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(needle) != std::string::npos)
            found.push_back(entry.path());
    }
    return found;
}

// The secrets of every keyring item of the service, asked of the service directly.
std::vector<std::string> keyring_items(const char* service)
{
    GError* error = nullptr;
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(service));
    GList* items = secret_service_search_sync(
        nullptr, nullptr, attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &error);
    g_hash_table_unref(attributes);
    std::vector<std::string> secrets;
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    if (error)
        g_error_free(error);
    for (GList* l = items; l; l = l->next) {
        SecretValue* value = secret_item_get_secret(SECRET_ITEM(l->data));
        secrets.emplace_back(value ? secret_value_get_text(value) : "<no secret>");
        if (value)
            secret_value_unref(value);
    }
    g_list_free_full(items, g_object_unref);
    return secrets;
}

// A session bus address whose socket takes connections and never answers them.
class SilentBus {
public:
    SilentBus() : path_(dir_.path() / "bus")
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(listen(fd_, 16), 0);  // the kernel completes connections; nobody reads them
    }
    ~SilentBus()
    {
        for (int fd : taken_)
            close(fd);
        close(fd_);
    }
    std::string address() const { return "unix:path=" + path_.string(); }
    // Connections made to the bus so far (taken from the queue, still never answered).
    std::size_t connections()
    {
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);  // take what is queued, never wait
        for (;;) {
            const int fd = accept(fd_, nullptr, nullptr);
            if (fd < 0)
                break;
            taken_.push_back(fd);
        }
        return taken_.size();
    }

private:
    TempDir dir_;
    fs::path path_;
    int fd_ = -1;
    std::vector<int> taken_;
};

}  // namespace

TEST(SystemKeyring, TokenOutlivesTheAppIsReplacedInPlaceAndNeverTouchesTheDataDirectory)
{
    const std::string first = "keyring-token-5f1c9a";
    const std::string second = "keyring-token-second-77d2";
    {
        TestApp t;
        use_system_keyring(t);
        VinylApp& app = t.start();
        t.dialogs->text_answers.push_back(QString::fromStdString("  " + first + "\n"));
        app.services().discogs().ask_for_token(&app);
        ASSERT_EQ(t.dialogs->calls.size(), 2u);
        EXPECT_EQ(t.dialogs->calls[0].text, QString(PROMPT_FIRST_LINE)
                                                + "Your token is stored in the system keyring, not in the "
                                                  "exported database.");
        EXPECT_TRUE(t.dialogs->calls[0].masked);
        EXPECT_EQ(t.dialogs->calls[1].kind, Kind::Info);
        EXPECT_EQ(t.dialogs->calls[1].text, "Token saved in the system keyring.");
        EXPECT_EQ(app.services().discogs().read_token(), first);

        t.app.reset();  // closes the database and writes what the app keeps at close
        process_events();
        EXPECT_TRUE(fs::exists(t.data_dir()));
        EXPECT_EQ(files_holding(t.home.path(), first), std::vector<fs::path>{});
    }

    // A new app with a new store, in a new home, reads it back from the keyring.
    {
        TestApp t;
        use_system_keyring(t);
        VinylApp& app = t.start();
        EXPECT_EQ(app.services().discogs().read_token(), first);

        // A new entry replaces the secret of the one item.
        t.dialogs->text_answers.push_back(QString::fromStdString(second));
        app.services().discogs().ask_for_token(&app);
        ASSERT_EQ(t.dialogs->calls.size(), 2u);
        EXPECT_EQ(t.dialogs->calls[1].text, "Token saved in the system keyring.");
    }
    EXPECT_EQ(keyring_items(DISCOGS_KEYCHAIN_SERVICE), std::vector<std::string>{second});

    TestApp next;
    use_system_keyring(next);
    EXPECT_EQ(next.start().services().discogs().read_token(), second);
}

TEST(SystemKeyring, StoreFindsAnyAccountAndNothingForAnotherService)
{
    const auto store = make_platform_secret_store();
    ASSERT_TRUE(store->available());
    EXPECT_EQ(store->find("MorvelTestNoSuchService"), std::nullopt);

    ASSERT_TRUE(store->store("MorvelTestService", "someone", "secret ü\t1").ok);
    EXPECT_EQ(store->find("MorvelTestService"), "secret ü\t1");
    EXPECT_EQ(store->find("MorvelTestServic"), std::nullopt);
    ASSERT_TRUE(store->store("MorvelTestService", "someone", "secret 2").ok);
    EXPECT_EQ(keyring_items("MorvelTestService"), std::vector<std::string>{"secret 2"});
}

TEST(SystemKeyring, LockedKeyringThatIsNotUnlockedKeepsTheTokenForTheRun)
{
    // Lock the login keyring. No prompter can answer on this bus, as when the user
    // declines to unlock it.
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    ASSERT_NE(service, nullptr) << (error ? error->message : "");
    GList* collections = secret_service_get_collections(service);
    ASSERT_NE(collections, nullptr);
    ASSERT_GE(secret_service_lock_sync(service, collections, nullptr, nullptr, &error), 1) << (error ? error->message : "");
    g_list_free_full(collections, g_object_unref);
    g_object_unref(service);

    // Bounded: an unlock prompt nobody answers ends when the store stops waiting.
    const auto store = make_secret_service_store(std::chrono::seconds(5));
    EXPECT_EQ(store->find(DISCOGS_KEYCHAIN_SERVICE), std::nullopt);

    TestApp t;
    t.env.secret_store = store;
    VinylApp& app = t.start();
    t.dialogs->text_answers.push_back(QString("locked-token"));
    app.services().discogs().ask_for_token(&app);
    ASSERT_EQ(t.dialogs->calls.size(), 2u);
    EXPECT_EQ(t.dialogs->calls[1].kind, Kind::Warning);
    EXPECT_TRUE(t.dialogs->calls[1].text.startsWith(
        "The system keyring did not take the token, so it is kept only while the app runs: "))
        << t.dialogs->calls[1].text.toStdString();
    EXPECT_EQ(app.services().discogs().read_token(), "locked-token");
}

TEST(NoSystemKeyring, TokenIsKeptForTheRunAndThePromptSaysSoOnce)
{
    struct Case {
        const char* language;
        const char* note;
    };
    const Case cases[] = {
        {"en", "No system keyring answers: your token is kept only while the app runs."},
        {"hu", "Nem válaszol rendszerkulcstartó: a tokenedet csak addig őrizzük, amíg az alkalmazás fut."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        TestApp t;
        use_system_keyring(t);
        t.write_settings(std::string(R"({"language": ")") + c.language + R"(", "theme": "dark"})");
        VinylApp& app = t.start();
        ASSERT_EQ(app.services().language(), QString(c.language));
        EXPECT_EQ(app.services().discogs().read_token(), "");  // nothing answers, nothing found

        t.dialogs->text_answers.push_back(QString("session-token"));
        app.services().discogs().ask_for_token(&app);
        ASSERT_EQ(t.dialogs->calls.size(), 2u);
        EXPECT_EQ(t.dialogs->calls[0].text, QString(PROMPT_FIRST_LINE) + QString::fromUtf8(c.note));
        EXPECT_EQ(t.dialogs->calls[1].kind, Kind::Info);
        EXPECT_EQ(t.dialogs->calls[1].text, "Token saved for this session only.");
        EXPECT_EQ(app.services().discogs().read_token(), "session-token");
    }

    TestApp next;
    use_system_keyring(next);
    EXPECT_EQ(next.start().services().discogs().read_token(), "");
}

TEST(NoSystemKeyring, StalledBusEndsEachCallWhenTheStoreStopsWaiting)
{
    SilentBus bus;
    const std::string before = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    const auto store = make_secret_service_store(std::chrono::milliseconds(300));
    EXPECT_FALSE(store->available());
    const std::size_t tried = bus.connections();
    EXPECT_GE(tried, 1u);
    // Once the service has not answered, the rest of the run does not wait for it again:
    // each later call fails at once, without going to the bus.
    EXPECT_EQ(store->find(DISCOGS_KEYCHAIN_SERVICE), std::nullopt);
    const SecretStore::Result stored = store->store(DISCOGS_KEYCHAIN_SERVICE, DISCOGS_KEYCHAIN_ACCOUNT, "stalled");
    EXPECT_FALSE(stored.ok);
    EXPECT_EQ(stored.error, "The system keyring did not answer in time.");
    EXPECT_FALSE(store->available());
    EXPECT_EQ(bus.connections(), tried);
    setenv("DBUS_SESSION_BUS_ADDRESS", before.c_str(), 1);
}
