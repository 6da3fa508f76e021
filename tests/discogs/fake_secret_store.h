#pragma once
// A keychain for tests: remembers items per (service, account), counts lookups and
// can be told to refuse the next stores.

#include "platform/secret_store.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

class FakeSecretStore : public SecretStore {
public:
    std::optional<std::string> find(const std::string& service) override
    {
        std::lock_guard lock(mutex);
        ++lookups;
        for (const auto& [key, secret] : items) {
            if (key.first == service)
                return secret;
        }
        return std::nullopt;
    }

    Result store(const std::string& service, const std::string& account, const std::string& secret) override
    {
        std::lock_guard lock(mutex);
        if (!refusal.empty())
            return {false, refusal};
        items[{service, account}] = secret;
        return {true, {}};
    }

    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, std::string> items;
    int lookups = 0;
    std::string refusal;  // non-empty: store() fails with this text
};
