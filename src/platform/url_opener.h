#pragma once
#include <string>

// Opens an address in the user's default web browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Returns false when no browser could be asked to open it.
    virtual bool open_url(const std::string& url) = 0;
};

// The desktop's own handler (QDesktopServices).
class DesktopUrlOpener : public UrlOpener {
public:
    bool open_url(const std::string& url) override;
};
