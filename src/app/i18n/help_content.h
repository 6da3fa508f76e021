#pragma once
// The help texts of the five pages, in English and in Hungarian. Fixed data: the
// help window shows them as plain text, never as markup.

#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

struct HelpSection {
    QString heading;  // a warning heading begins with "⚠ "
    QString body;
};

struct HelpLink {
    QString caption;
    // In HELP_CONTENT: a path on the Discogs web site. In a record from help_record:
    // the whole https address on the host given there.
    QString address;
};

struct HelpPage {
    QString name;   // the page's English name, the same in both languages
    QString title;  // the heading inside the window, in the record's language
    QString intro;
    std::vector<HelpSection> sections;  // the same count and order in both languages
    std::vector<HelpLink> links;
};

// Page key ("library", "add", "vinyl", "analyzer", "crates", "settings") -> language code
// ("en", "hu") -> record.
extern const std::map<QString, std::map<QString, HelpPage>> HELP_CONTENT;

// The record of `page` in `language`, else its English record, with its links made
// into https addresses on `web_host` (the Discogs web site). Where the token is kept in
// the system keyring (`macos` false) the texts name that keyring instead of the Mac
// Keychain. Nothing for an unknown page.
std::optional<HelpPage> help_record(const QString& page, const QString& language, const std::string& web_host,
                                    bool macos = true);

// True when `heading` is a warning heading ("⚠" and a space at its start).
bool is_warning_heading(const QString& heading);
