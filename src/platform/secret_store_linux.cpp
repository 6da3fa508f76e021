// The desktop keyring through the Secret Service D-Bus API (libsecret): one password
// item per service with the attributes "service" and "account", in the default
// collection. The secret goes over the session bus, never through a file, a process's
// argument list or the environment.
//
// Every call is asynchronous underneath and bounded: a timer cancels it when the
// service has not answered in time, so a stalled bus or an unlock prompt left open
// never holds the caller for good. On the event thread the wait runs Qt's event loop,
// so the window keeps drawing itself while the keyring's unlock prompt is open. Where
// no service answers (no session bus, no keyring daemon) or the unlock is declined
// the calls fail and the caller keeps the token in memory.

#include "platform/secret_store.h"

#include <libsecret/secret.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace {

const char* const SILENT_MESSAGE = "The system keyring did not answer in time.";
const char* const LOCKED_MESSAGE = "The system keyring stayed locked.";

const SecretSchema* keyring_schema()
{
    static const SecretSchema schema = {
        "app.morvel.VinylLibrary.Secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// Whether this thread can wait for a call in Qt's event loop: it is the event thread
// and Qt runs it on GLib's default main context, which is where a call started here
// answers.
bool waits_in_event_loop()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return false;
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib"))
        return false;
    GMainContext* current = g_main_context_get_thread_default();
    return !current || current == g_main_context_default();
}

// What a call's callback is handed. It outlives a wait that gave up on the call, until
// the callback has run.
struct CallState {
    CallState() : cancellable(g_cancellable_new()) {}
    ~CallState()
    {
        if (result)
            g_object_unref(result);
        g_object_unref(cancellable);
    }
    CallState(const CallState&) = delete;
    CallState& operator=(const CallState&) = delete;

    GCancellable* cancellable;
    GAsyncResult* result = nullptr;
    bool abandoned = false;
};

// Calls whose waits gave up on them, kept until their callbacks run (a keyring daemon
// stuck on its own prompter may never finish a cancelled call).
std::mutex abandoned_mutex;
std::vector<std::unique_ptr<CallState>>& abandoned_calls()
{
    static std::vector<std::unique_ptr<CallState>> calls;
    return calls;
}

// Once the limit has cancelled a call, how long its cancellation has to land.
constexpr std::chrono::milliseconds CANCEL_GRACE{1000};

// One asynchronous call: start it with cancellable(), PendingCall::done as its callback
// and data() as its data, then wait() for its result. On the event thread the wait runs
// the event loop without user input, so the window repaints and its timers run while
// nothing the user does can start another call or close the window under this one. On
// other threads it runs a GLib context of its own. A callback runs only inside such a
// wait, on the waiting thread.
class PendingCall {
public:
    explicit PendingCall(std::chrono::milliseconds limit)
        : state_(std::make_unique<CallState>()), in_event_loop_(waits_in_event_loop())
    {
        if (in_event_loop_) {
            context_ = g_main_context_ref(g_main_context_default());
        } else {
            context_ = g_main_context_new();
            g_main_context_push_thread_default(context_);
        }
        limit_ = attach_timer(limit, &PendingCall::limit_reached);
    }
    ~PendingCall()
    {
        for (GSource* timer : {limit_, grace_}) {
            if (timer) {
                g_source_destroy(timer);
                g_source_unref(timer);
            }
        }
        if (!in_event_loop_)
            g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
        if (error_)
            g_error_free(error_);
        if (!state_->result) {
            // The callback has not run: it will find the state among the abandoned calls.
            state_->abandoned = true;
            std::lock_guard lock(abandoned_mutex);
            abandoned_calls().push_back(std::move(state_));
        }
    }
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;

    GCancellable* cancellable() const { return state_->cancellable; }
    gpointer data() const { return state_.get(); }
    GError** error() { return &error_; }

    static void done(GObject*, GAsyncResult* result, gpointer data)
    {
        auto* state = static_cast<CallState*>(data);
        if (!state->abandoned) {
            state->result = G_ASYNC_RESULT(g_object_ref(result));
            return;
        }
        std::lock_guard lock(abandoned_mutex);
        auto& calls = abandoned_calls();
        for (auto it = calls.begin(); it != calls.end(); ++it) {
            if (it->get() == state) {
                calls.erase(it);
                break;
            }
        }
    }

    // Runs until the call has answered, or its cancellation after the limit has, or the
    // cancellation has not landed in its grace time either: then nothing.
    GAsyncResult* wait()
    {
        while (!state_->result && !given_up_) {
            if (in_event_loop_)
                // Not a QEventLoop of its own: that would not run at all once the
                // application has been told to quit.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
            else
                g_main_context_iteration(context_, TRUE);
        }
        return state_->result;
    }

    // The limit cancelled the call, or it met an earlier call's cancelled connection.
    bool timed_out() const
    {
        return g_cancellable_is_cancelled(state_->cancellable)
               || g_error_matches(error_, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    }

    std::string message() const
    {
        // Only the limit cancels; the bus connection in the making is shared, so a call
        // may also meet the cancellation of an earlier call that waited for the same bus.
        if (timed_out())
            return SILENT_MESSAGE;
        return error_ && error_->message ? error_->message : "The system keyring refused the request.";
    }

private:
    GSource* attach_timer(std::chrono::milliseconds after, GSourceFunc fired)
    {
        GSource* timer = g_timeout_source_new(static_cast<guint>(after.count()));
        g_source_set_callback(timer, fired, this, nullptr);
        g_source_attach(timer, context_);
        return timer;
    }

    static gboolean limit_reached(gpointer self)
    {
        auto* call = static_cast<PendingCall*>(self);
        g_cancellable_cancel(call->state_->cancellable);
        call->grace_ = call->attach_timer(CANCEL_GRACE, &PendingCall::grace_over);
        return G_SOURCE_REMOVE;
    }

    static gboolean grace_over(gpointer self)
    {
        static_cast<PendingCall*>(self)->given_up_ = true;
        return G_SOURCE_REMOVE;
    }

    std::unique_ptr<CallState> state_;
    bool in_event_loop_;
    GMainContext* context_ = nullptr;
    GSource* limit_ = nullptr;
    GSource* grace_ = nullptr;
    bool given_up_ = false;
    GError* error_ = nullptr;
};

// Owns one GObject reference.
template <typename T>
class Ref {
public:
    explicit Ref(T* object = nullptr) : object_(object) {}
    ~Ref()
    {
        if (object_)
            g_object_unref(object_);
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_;
};

class LibsecretStore : public SecretStore {
public:
    explicit LibsecretStore(std::chrono::milliseconds limit) : limit_(limit) {}

    State state() override
    {
        if (silent_)
            return State::Silent;
        // Opening a session needs an answer from the service itself, not only a bus.
        const Ref<SecretService> service(connect());
        if (!service)
            return State::Silent;
        bool answered = true;
        const Ref<SecretCollection> collection(default_collection(service.get(), answered));
        if (!answered)
            return State::Silent;
        return collection && secret_collection_get_locked(collection.get()) ? State::Locked : State::Open;
    }

    std::optional<std::string> find(const std::string& service_name) override
    {
        if (silent_)
            return std::nullopt;
        const Ref<SecretService> service(connect());
        if (!service)
            return std::nullopt;
        // A lookup asks for the unlock until the user has declined one in this run;
        // after that only a save asks again.
        bool answered = true;
        const Ref<SecretCollection> collection(default_collection(service.get(), answered));
        if (!answered)
            return std::nullopt;
        if (collection && secret_collection_get_locked(collection.get())) {
            if (declined_ || !unlock(service.get(), collection.get()).ok)
                return std::nullopt;
        }

        PendingCall call(limit_);
        secret_password_lookup(keyring_schema(), call.cancellable(), &PendingCall::done, call.data(), "service",
                               service_name.c_str(), nullptr);
        GAsyncResult* answer = call.wait();
        gchar* secret = answer ? secret_password_lookup_finish(answer, call.error()) : nullptr;
        note_silence(call);
        if (!secret)
            return std::nullopt;
        std::string text(secret);
        secret_password_free(secret);
        return text;
    }

    Result store(const std::string& service_name, const std::string& account, const std::string& secret) override
    {
        if (silent_)
            return {false, SILENT_MESSAGE};
        std::string why;
        const Ref<SecretService> service(connect(&why));
        if (!service)
            return {false, why};
        bool answered = true;
        const Ref<SecretCollection> collection(default_collection(service.get(), answered, &why));
        if (!answered)
            return {false, why};
        // One unlock prompt per save: declined, the item is not written (writing would
        // make the service ask a second time).
        if (collection && secret_collection_get_locked(collection.get())) {
            const Result unlocked = unlock(service.get(), collection.get());
            if (!unlocked.ok)
                return unlocked;
        }

        PendingCall call(limit_);
        const std::string label = service_name + " (" + account + ")";
        // The service replaces the item with the same attributes: one item, updated in place.
        secret_password_store(keyring_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                              call.cancellable(), &PendingCall::done, call.data(), "service", service_name.c_str(),
                              "account", account.c_str(), nullptr);
        GAsyncResult* answer = call.wait();
        const gboolean stored = answer && secret_password_store_finish(answer, call.error());
        note_silence(call);
        if (!stored)
            return {false, call.message()};
        return {true, {}};
    }

private:
    // The service with an open session, or null (then `why` says why).
    SecretService* connect(std::string* why = nullptr)
    {
        PendingCall call(limit_);
        secret_service_get(SECRET_SERVICE_OPEN_SESSION, call.cancellable(), &PendingCall::done, call.data());
        GAsyncResult* answer = call.wait();
        SecretService* service = answer ? secret_service_get_finish(answer, call.error()) : nullptr;
        note_silence(call);
        if (!service && why)
            *why = call.message();
        return service;
    }

    // The collection behind the "default" alias, or null when there is none (a store
    // then lets the service make one). `answered` is false when the call failed; then
    // `why` says why.
    SecretCollection* default_collection(SecretService* service, bool& answered, std::string* why = nullptr)
    {
        PendingCall call(limit_);
        secret_collection_for_alias(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, call.cancellable(),
                                    &PendingCall::done, call.data());
        GAsyncResult* answer = call.wait();
        SecretCollection* collection = answer ? secret_collection_for_alias_finish(answer, call.error()) : nullptr;
        note_silence(call);
        answered = collection || (answer && !*call.error());
        if (!answered && why)
            *why = call.message();
        return collection;
    }

    // Asks the service to unlock `collection`: the service shows its own prompt.
    Result unlock(SecretService* service, SecretCollection* collection)
    {
        PendingCall call(limit_);
        GList* objects = g_list_append(nullptr, collection);
        secret_service_unlock(service, objects, call.cancellable(), &PendingCall::done, call.data());
        g_list_free(objects);
        GAsyncResult* answer = call.wait();
        const gint unlocked = answer ? secret_service_unlock_finish(service, answer, nullptr, call.error()) : 0;
        note_silence(call);
        if (unlocked > 0)
            return {true, {}};
        if (call.timed_out())
            return {false, SILENT_MESSAGE};
        declined_ = true;
        return {false, LOCKED_MESSAGE, true};
    }

    // A service that let a call run out its limit is not waited for again in this run:
    // every later call fails at once instead of holding the caller for the whole limit.
    void note_silence(const PendingCall& call)
    {
        if (call.timed_out())
            silent_ = true;
    }

    std::chrono::milliseconds limit_;
    std::atomic<bool> silent_{false};
    std::atomic<bool> declined_{false};  // the user declined an unlock in this run
};

}  // namespace

std::shared_ptr<SecretStore> make_platform_secret_store()
{
    // Long enough for the user to type an unlock password, short enough that a dead
    // bus does not look like a hung window.
    return std::make_shared<LibsecretStore>(std::chrono::seconds(30));
}

std::shared_ptr<SecretStore> make_secret_service_store(std::chrono::milliseconds limit)
{
    return std::make_shared<LibsecretStore>(limit);
}
