#pragma once
#include <memory>
#include <optional>
#include <string>

// A store for one secret per service: the macOS keychain on Apple systems.
// Elsewhere there is none and make_platform_secret_store() returns nullptr.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    struct Result {
        bool ok = false;
        std::string error;  // the store's own message when !ok
    };

    // The secret stored for the service (any account), or nothing when there is none.
    virtual std::optional<std::string> find(const std::string& service) = 0;
    // Stores or updates in place the secret of (service, account).
    virtual Result store(const std::string& service, const std::string& account, const std::string& secret) = 0;
};

std::shared_ptr<SecretStore> make_platform_secret_store();
