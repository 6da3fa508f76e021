#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>

// A store for one secret per service: the macOS keychain on Apple systems, the
// desktop keyring through the Secret Service API elsewhere.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    struct Result {
        bool ok = false;
        std::string error;    // the store's own message when !ok
        bool locked = false;  // !ok because the store stayed locked (its unlock was declined)
    };

    // What a store would do with a secret now.
    enum class State {
        Open,    // takes it at once
        Locked,  // asks the user to unlock it first
        Silent,  // nothing answers (no session bus, no keyring daemon, a call that ran out its time)
    };

    // Asks the store (a keyring daemon on the session bus) now. Bounded.
    virtual State state() { return State::Open; }
    // The secret stored for the service (any account), or nothing when there is none.
    virtual std::optional<std::string> find(const std::string& service) = 0;
    // Stores or updates in place the secret of (service, account).
    virtual Result store(const std::string& service, const std::string& account, const std::string& secret) = 0;
};

std::shared_ptr<SecretStore> make_platform_secret_store();

#ifndef __APPLE__
// The Secret Service store with its own limit on each call's wait for the service.
std::shared_ptr<SecretStore> make_secret_service_store(std::chrono::milliseconds limit);
#endif
