// The Discogs token in the system keyring, against a real Secret Service: the
// SystemKeyring tests run on a private session bus with an unlocked gnome-keyring-daemon
// (with_keyring.sh), the NoSystemKeyring tests with a bus address where nothing answers.

#include "discogs/discogs_client.h"
#include "platform/secret_store.h"
#include "support/test_app.h"

#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <QTimer>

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
#include <thread>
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

// Stands in for the desktop's prompter on the test bus: the keyring daemon asks it to
// show each unlock prompt, and it refuses at once, as a user who declines, or never
// answers, as a prompt left open. Served on the main context, so it answers only while
// the event thread runs its event loop.
class TestPrompter {
public:
    enum class Answer { Decline, Never };

    explicit TestPrompter(Answer answer = Answer::Decline) : answer_(answer)
    {
        GError* error = nullptr;
        connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        EXPECT_NE(connection_, nullptr) << (error ? error->message : "");
        if (error)
            g_clear_error(&error);
        node_ = g_dbus_node_info_new_for_xml(R"(<node><interface name="org.gnome.keyring.internal.Prompter">
              <method name="BeginPrompting"><arg type="o" direction="in"/></method>
              <method name="PerformPrompt"><arg type="o" direction="in"/><arg type="s" direction="in"/>
                <arg type="a{sv}" direction="in"/><arg type="s" direction="in"/></method>
              <method name="StopPrompting"><arg type="o" direction="in"/></method>
            </interface></node>)",
                                             nullptr);
        static const GDBusInterfaceVTable vtable = {&TestPrompter::called, nullptr, nullptr, {}};
        object_ = g_dbus_connection_register_object(connection_, "/org/gnome/keyring/Prompter", node_->interfaces[0],
                                                    &vtable, this, nullptr, &error);
        EXPECT_NE(object_, 0u) << (error ? error->message : "");
        if (error)
            g_clear_error(&error);
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", NAME, 4u /* do not queue */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, &error);
        EXPECT_NE(reply, nullptr) << (error ? error->message : "");
        if (reply) {
            guint32 answer = 0;
            g_variant_get(reply, "(u)", &answer);
            EXPECT_EQ(answer, 1u);  // primary owner
            g_variant_unref(reply);
        }
        if (error)
            g_clear_error(&error);
    }
    ~TestPrompter()
    {
        for (GDBusMethodInvocation* held : held_)
            g_dbus_method_invocation_return_dbus_error(held, "org.gnome.keyring.Prompter.Declined", "test over");
        GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", NAME),
                                                      nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply)
            g_variant_unref(reply);
        g_dbus_connection_unregister_object(connection_, object_);
        g_dbus_node_info_unref(node_);
        g_object_unref(connection_);
    }
    TestPrompter(const TestPrompter&) = delete;
    TestPrompter& operator=(const TestPrompter&) = delete;

    // Prompts the daemon has begun.
    int prompts() const { return prompts_; }

private:
    static constexpr const char* NAME = "org.gnome.keyring.SystemPrompter";

    static void called(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                       GDBusMethodInvocation* invocation, gpointer self)
    {
        auto* prompter = static_cast<TestPrompter*>(self);
        if (std::strcmp(method, "BeginPrompting") == 0) {
            ++prompter->prompts_;
            if (prompter->answer_ == Answer::Never)
                prompter->held_.push_back(invocation);
            else
                g_dbus_method_invocation_return_dbus_error(invocation, "org.gnome.keyring.Prompter.Declined",
                                                           "declined by the test");
            return;
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    guint object_ = 0;
    Answer answer_;
    int prompts_ = 0;
    std::vector<GDBusMethodInvocation*> held_;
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
    ASSERT_EQ(store->state(), SecretStore::State::Open);
    EXPECT_EQ(store->find("MorvelTestNoSuchService"), std::nullopt);

    ASSERT_TRUE(store->store("MorvelTestService", "someone", "secret ü\t1").ok);
    EXPECT_EQ(store->find("MorvelTestService"), "secret ü\t1");
    // A lookup thread waits on a context of its own, not the event thread's loop.
    std::optional<std::string> from_worker;
    std::thread([&] { from_worker = store->find("MorvelTestService"); }).join();
    EXPECT_EQ(from_worker, "secret ü\t1");
    EXPECT_EQ(store->find("MorvelTestServic"), std::nullopt);
    ASSERT_TRUE(store->store("MorvelTestService", "someone", "secret 2").ok);
    EXPECT_EQ(keyring_items("MorvelTestService"), std::vector<std::string>{"secret 2"});
}

namespace {

// Locks the login keyring (the default collection). Nothing on the test bus unlocks it
// again, so the tests that use this come last.
void lock_login_keyring()
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    ASSERT_NE(service, nullptr) << (error ? error->message : "");
    GList* collections = secret_service_get_collections(service);
    ASSERT_NE(collections, nullptr);
    ASSERT_GE(secret_service_lock_sync(service, collections, nullptr, nullptr, &error), 1) << (error ? error->message : "");
    g_list_free_full(collections, g_object_unref);
    g_object_unref(service);
}

}  // namespace

TEST(SystemKeyring, LockedKeyringAsksOnceAtTheSaveSaysSoFirstAndKeepsTheWindowRunning)
{
    lock_login_keyring();
    EXPECT_EQ(make_platform_secret_store()->state(), SecretStore::State::Locked);

    struct Case {
        const char* language;
        const char* prompt_line;
        const char* outcome;
    };
    const Case cases[] = {
        {"en",
         "The system keyring is locked: it asks to be unlocked when the token is saved, and if you decline, your "
         "token is kept only while the app runs.",
         "The system keyring stayed locked, so your token is kept only while the app runs."},
        {"hu",
         "A rendszer kulcstartója zárolva van: a token mentésekor kéri a feloldását, és ha ezt elutasítod, a "
         "tokenedet csak addig őrizzük, amíg az alkalmazás fut.",
         "A rendszer kulcstartója zárolva maradt, ezért a tokenedet csak addig őrizzük, amíg az alkalmazás fut."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        TestPrompter prompter;
        TestApp t;
        use_system_keyring(t);
        t.write_settings(std::string(R"({"language": ")") + c.language + R"(", "theme": "dark"})");
        VinylApp& app = t.start();

        // A lookup asks for the unlock; once declined, later lookups do not ask again.
        EXPECT_EQ(app.services().discogs().read_token(), "");
        EXPECT_EQ(prompter.prompts(), 1);
        EXPECT_EQ(app.services().discogs().read_token(), "");
        EXPECT_EQ(prompter.prompts(), 1);

        // The event loop runs while the keyring is asked: a zero timer fires between the
        // prompt's answer and the outcome's message.
        int ticks_while_saving = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (t.dialogs->calls.size() == 1)
                ++ticks_while_saving;
        });
        tick.start(0);
        t.dialogs->text_answers.push_back(QString("locked-token"));
        app.services().discogs().ask_for_token(&app);
        tick.stop();

        ASSERT_EQ(t.dialogs->calls.size(), 2u);
        EXPECT_EQ(t.dialogs->calls[0].text, QString(PROMPT_FIRST_LINE) + QString::fromUtf8(c.prompt_line));
        EXPECT_EQ(t.dialogs->calls[1].kind, Kind::Warning);
        EXPECT_EQ(t.dialogs->calls[1].text, QString::fromUtf8(c.outcome));
        EXPECT_EQ(prompter.prompts(), 2);  // the save asked once
        EXPECT_GT(ticks_while_saving, 0);
        EXPECT_EQ(app.services().discogs().read_token(), "locked-token");
    }
}

// Last: the daemon may keep the unanswered prompt.
TEST(SystemKeyring, UnlockPromptLeftOpenEndsAtTheLimitAndIsNotWaitedForAgain)
{
    lock_login_keyring();
    TestPrompter prompter(TestPrompter::Answer::Never);
    // Each call has the limit to itself: the calls before the unlock answer well within it.
    const auto store = make_secret_service_store(std::chrono::seconds(2));
    const SecretStore::Result stored = store->store(DISCOGS_KEYCHAIN_SERVICE, DISCOGS_KEYCHAIN_ACCOUNT, "open-prompt");
    EXPECT_FALSE(stored.ok);
    EXPECT_FALSE(stored.locked);
    EXPECT_EQ(stored.error, "The system keyring did not answer in time.");
    EXPECT_EQ(prompter.prompts(), 1);

    EXPECT_EQ(store->state(), SecretStore::State::Silent);
    EXPECT_EQ(store->find(DISCOGS_KEYCHAIN_SERVICE), std::nullopt);
    EXPECT_FALSE(store->store(DISCOGS_KEYCHAIN_SERVICE, DISCOGS_KEYCHAIN_ACCOUNT, "again").ok);
    EXPECT_EQ(prompter.prompts(), 1);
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
    EXPECT_EQ(store->state(), SecretStore::State::Silent);
    const std::size_t tried = bus.connections();
    EXPECT_GE(tried, 1u);
    // Once the service has not answered, the rest of the run does not wait for it again:
    // each later call fails at once, without going to the bus.
    EXPECT_EQ(store->find(DISCOGS_KEYCHAIN_SERVICE), std::nullopt);
    const SecretStore::Result stored = store->store(DISCOGS_KEYCHAIN_SERVICE, DISCOGS_KEYCHAIN_ACCOUNT, "stalled");
    EXPECT_FALSE(stored.ok);
    EXPECT_EQ(stored.error, "The system keyring did not answer in time.");
    EXPECT_EQ(store->state(), SecretStore::State::Silent);
    EXPECT_EQ(bus.connections(), tried);
    setenv("DBUS_SESSION_BUS_ADDRESS", before.c_str(), 1);
}
