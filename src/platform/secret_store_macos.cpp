// The macOS keychain through the Security framework: generic password items of the
// user's default keychain. The secret goes to the keychain directly, never through
// a process's argument list.

#include "platform/secret_store.h"

#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>

#include <vector>

namespace {

// Owns one Core Foundation object.
template <typename T>
class CfRef {
public:
    // Takes over a reference the caller already owns, as Create and Copy functions return it,
    // without retaining. An object that was merely borrowed would be released once too often.
    explicit CfRef(T ref = nullptr) : ref_(ref) {}
    ~CfRef()
    {
        // CFRelease must not be given null, which an empty or moved-from holder contains.
        if (ref_)
            CFRelease(ref_);
    }
    // Emptying the source leaves a single holder to release the object.
    CfRef(CfRef&& other) noexcept : ref_(other.ref_) { other.ref_ = nullptr; }
    CfRef(const CfRef&) = delete;
    CfRef& operator=(const CfRef&) = delete;
    T get() const { return ref_; }
    // For calls that return an owned object through a pointer. Use it on an empty holder only: an
    // object already held would be overwritten without being released.
    T* out() { return &ref_; }

private:
    T ref_;
};

CfRef<CFStringRef> cf_string(const std::string& text)
{
    return CfRef<CFStringRef>(
        CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false));
}

CfRef<CFDataRef> cf_data(const std::string& bytes)
{
    // The secret is kept as raw bytes with an explicit length, so zero bytes inside it survive.
    return CfRef<CFDataRef>(
        CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), static_cast<CFIndex>(bytes.size())));
}

std::string utf8(CFStringRef text)
{
    if (!text)
        return {};
    const CFIndex length = CFStringGetLength(text);
    // Room for the longest possible UTF-8 form and the closing zero: at three bytes for each
    // UTF-16 unit, a length of 10 gives 31.
    const CFIndex capacity = CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8) + 1;
    std::vector<char> buffer(static_cast<size_t>(capacity));
    if (!CFStringGetCString(text, buffer.data(), capacity, kCFStringEncodingUTF8))
        return {};
    return std::string(buffer.data());
}

std::string status_text(OSStatus status)
{
    CfRef<CFStringRef> message(SecCopyErrorMessageString(status, nullptr));
    std::string text = utf8(message.get());
    // Without a system text the number is still reported, for example "OSStatus -25300".
    if (text.empty())
        text = "OSStatus " + std::to_string(static_cast<long>(status));
    return text;
}

// The part that find() and store() share: it matches on the service alone, and each caller adds
// its own keys.
CfRef<CFMutableDictionaryRef> item_query(const std::string& service)
{
    CfRef<CFMutableDictionaryRef> query(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                  &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(query.get(), kSecClass, kSecClassGenericPassword);
    CfRef<CFStringRef> service_ref = cf_string(service);
    // The dictionary's callbacks retain the value, so service_ref may release its own reference on
    // return.
    CFDictionarySetValue(query.get(), kSecAttrService, service_ref.get());
    return query;
}

class KeychainSecretStore : public SecretStore {
public:
    std::optional<std::string> find(const std::string& service) override
    {
        auto query = item_query(service);
        CFDictionarySetValue(query.get(), kSecMatchLimit, kSecMatchLimitOne);
        // Asks for the secret's bytes themselves, so the result is expected to be a CFData.
        CFDictionarySetValue(query.get(), kSecReturnData, kCFBooleanTrue);
        CfRef<CFTypeRef> result;
        // Any failure reads as no secret, not just a missing item; the caller cannot tell them
        // apart.
        if (SecItemCopyMatching(query.get(), result.out()) != errSecSuccess || !result.get())
            return std::nullopt;
        // Checked before the cast below, which does not verify the type itself.
        if (CFGetTypeID(result.get()) != CFDataGetTypeID())
            return std::nullopt;
        const auto data = static_cast<CFDataRef>(result.get());
        return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                           static_cast<size_t>(CFDataGetLength(data)));
    }

    Result store(const std::string& service, const std::string& account, const std::string& secret) override
    {
        auto query = item_query(service);
        CfRef<CFStringRef> account_ref = cf_string(account);
        // Narrows the match to one account, where find() accepts any.
        CFDictionarySetValue(query.get(), kSecAttrAccount, account_ref.get());
        CfRef<CFDataRef> secret_ref = cf_data(secret);

        // Update an existing item in place; add one only when there is none.
        CfRef<CFMutableDictionaryRef> changes(CFDictionaryCreateMutable(
            nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
        CFDictionarySetValue(changes.get(), kSecValueData, secret_ref.get());
        OSStatus status = SecItemUpdate(query.get(), changes.get());
        if (status == errSecItemNotFound) {
            // The query now serves as the new item's attributes, so the secret joins it only here;
            // during the update it was purely a search and the secret belonged in `changes`.
            CFDictionarySetValue(query.get(), kSecValueData, secret_ref.get());
            status = SecItemAdd(query.get(), nullptr);
        }
        if (status != errSecSuccess)
            return {false, status_text(status)};
        return {true, {}};
    }
};

}  // namespace

std::shared_ptr<SecretStore> make_platform_secret_store()
{
    return std::make_shared<KeychainSecretStore>();
}
