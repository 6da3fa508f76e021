// The desktop keyring through the Secret Service D-Bus API (libsecret): one password
// item per service with the attributes "service" and "account", in the default
// collection. The secret goes over the session bus, never through a file, a process's
// argument list or the environment.
//
// Every call is synchronous and bounded: a watchdog cancels it when the service has
// not answered in time, so a stalled bus or an unlock prompt left open never holds the
// caller for good. Where no service answers (no session bus, no keyring daemon, an
// unlock the user declined) the calls fail and the caller keeps the token in memory.

#include "platform/secret_store.h"

#include <libsecret/secret.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const char* const SILENT_MESSAGE = "The system keyring did not answer in time.";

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

// Cancels `cancellable` unless the call it guards ends within `limit`.
class CallWatchdog {
public:
    CallWatchdog(GCancellable* cancellable, std::chrono::milliseconds limit)
        : thread_([this, cancellable, limit] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, limit, [this] { return done_; }))
                  g_cancellable_cancel(cancellable);
          })
    {
    }
    ~CallWatchdog()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    CallWatchdog(const CallWatchdog&) = delete;
    CallWatchdog& operator=(const CallWatchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;  // last: starts once the members above exist
};

// Owns a GCancellable and a GError for one call.
struct CallState {
    CallState() : cancellable(g_cancellable_new()) {}
    ~CallState()
    {
        if (error)
            g_error_free(error);
        g_object_unref(cancellable);
    }
    CallState(const CallState&) = delete;
    CallState& operator=(const CallState&) = delete;

    // The watchdog cancelled the call, or it met an earlier call's cancelled connection.
    bool timed_out() const
    {
        return g_cancellable_is_cancelled(cancellable) || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    }

    std::string message() const
    {
        // Only a watchdog cancels; the bus connection in the making is shared, so a call
        // may also meet the cancellation of an earlier call that waited for the same bus.
        if (timed_out())
            return SILENT_MESSAGE;
        return error && error->message ? error->message : "The system keyring refused the request.";
    }

    GCancellable* cancellable;
    GError* error = nullptr;
};

class LibsecretStore : public SecretStore {
public:
    explicit LibsecretStore(std::chrono::milliseconds limit) : limit_(limit) {}

    bool available() override
    {
        if (silent_)
            return false;
        CallState call;
        SecretService* service = nullptr;
        {
            CallWatchdog watchdog(call.cancellable, limit_);
            // Opening a session needs an answer from the service itself, not only a bus.
            service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, call.cancellable, &call.error);
        }
        note_silence(call);
        if (!service)
            return false;
        g_object_unref(service);
        return true;
    }

    std::optional<std::string> find(const std::string& service) override
    {
        if (silent_)
            return std::nullopt;
        CallState call;
        gchar* secret = nullptr;
        {
            CallWatchdog watchdog(call.cancellable, limit_);
            secret = secret_password_lookup_sync(keyring_schema(), call.cancellable, &call.error, "service",
                                                 service.c_str(), nullptr);
        }
        note_silence(call);
        if (!secret)
            return std::nullopt;
        std::string text(secret);
        secret_password_free(secret);
        return text;
    }

    Result store(const std::string& service, const std::string& account, const std::string& secret) override
    {
        if (silent_)
            return {false, SILENT_MESSAGE};
        CallState call;
        const std::string label = service + " (" + account + ")";
        gboolean stored = FALSE;
        {
            CallWatchdog watchdog(call.cancellable, limit_);
            // The service replaces the item with the same attributes: one item, updated in place.
            stored = secret_password_store_sync(keyring_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                secret.c_str(), call.cancellable, &call.error, "service",
                                                service.c_str(), "account", account.c_str(), nullptr);
        }
        note_silence(call);
        if (!stored)
            return {false, call.message()};
        return {true, {}};
    }

private:
    // A service that let a call run out its limit is not waited for again in this run:
    // every later call fails at once instead of holding the caller for the whole limit.
    void note_silence(const CallState& call)
    {
        if (call.timed_out())
            silent_ = true;
    }

    std::chrono::milliseconds limit_;
    std::atomic<bool> silent_{false};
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
