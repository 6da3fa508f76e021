// The signed update installer: payload, signature, bundle and archive rules, and
// whole preparations against a real HTTPS server into a bundle the test builds.

#include "updates/app_updater.h"
#include "support/temp_dir.h"
#include "support/tls_server.h"
#include "update_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zip.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Ends in a slash, so a name appended to it lies inside the bundle. Where the bundle itself has to
// be a link, the name is written out without the slash.
const std::string APP = "Morvel Vinyl Library.app/";

// Gives the failure's text for comparison. A call that succeeds yields "no failure", which matches
// none of the expected messages, so an unexpected success fails the test just as a wrong message
// does.
std::string error_of(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}

// Uses lstat, so a symbolic link is described itself and not what it points to. The mask drops the
// file type but keeps the setuid, setgid and sticky bits, so a stray one of those would show up in
// a comparison with 0755.
mode_t mode_of(const fs::path& path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Fills in only what checking a manifest needs: the trusted hosts and the key. The platform, the
// paths and the transport are left to the tests that use them.
UpdaterSettings key_settings(const SigningKey& key)
{
    UpdaterSettings settings;
    settings.trusted_hosts = updater_trusted_hosts(HOST);
    settings.public_key_b64 = key.public_key_b64();
    return settings;
}

// Runs the entry check on a real archive file and folds both outcomes into one string: "ok" with
// the number of entries, or the text of the refusal. This lets one table hold accepted and refused
// archives alike.
std::string members_result(const ZipBuilder& zip)
{
    TempDir dir;
    const fs::path path = dir / "test.zip";
    zip.write(path);
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return "cannot open";
    std::string result = "ok";
    try {
        result += " " + std::to_string(safe_zip_members(archive).size());
    } catch (const UpdateError& e) {
        result = e.what();
    }
    // Closes the archive without writing anything back; it is reached on both outcomes because the
    // refusal was caught above.
    zip_discard(archive);
    return result;
}

}  // namespace

// ---- The signature ---------------------------------------------------------------------------

TEST(SignedPayload, ExactBytesWithEveryEscape)
{
    struct Case {
        std::string package_url, sha256, version, expected;
    };
    const std::string digest(64, 'a');
    // The rows pin the exact bytes that get signed: keys in alphabetical order, no spaces, slashes
    // left alone, and all outside printable ASCII escaped. Characters beyond U+FFFF become a
    // surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper ten bits give d83d and lower ten
    // de00.
    const Case cases[] = {
        {"https://updates.morvel.test/pkg/1.0.3/update.zip", digest, "1.0.3",
         R"({"package_url":"https://updates.morvel.test/pkg/1.0.3/update.zip","sha256":")" + digest
             + R"(","version":"1.0.3"})"},
        {"a\"b\\c/d", "\b\f\n\r\t\x01\x1f\x7f ~", "1.0",
         R"({"package_url":"a\"b\\c/d","sha256":"\b\f\n\r\t\u0001\u001f\u007f ~","version":"1.0"})"},
        {"caf\xc3\xa9 \xe2\x82\xac", "\xf0\x9f\x98\x80", "\xef\xbf\xbf",
         R"({"package_url":"caf\u00e9 \u20ac","sha256":"\ud83d\ude00","version":"\uffff"})"},
        {"", "", "", R"({"package_url":"","sha256":"","version":""})"},
    };
    for (const auto& c : cases) {
        UpdateManifest manifest;
        manifest.package_url = c.package_url;
        manifest.sha256 = c.sha256;
        manifest.version = c.version;
        EXPECT_EQ(signed_payload(manifest), c.expected);
    }

    // Each step mends the field that failed before and breaks another, so every refusal has a
    // single cause: an absent URL, a number as URL, a null digest, and last a digest that is text
    // but not valid UTF-8.
    UpdateManifest missing;
    missing.version = "1.0.3";
    missing.sha256 = digest;
    EXPECT_THROW(signed_payload(missing), UpdateError);
    missing.package_url = 5;
    EXPECT_THROW(signed_payload(missing), UpdateError);
    missing.package_url = "https://x";
    missing.sha256 = nullptr;
    EXPECT_THROW(signed_payload(missing), UpdateError);
    missing.sha256 = "\xff";  // not UTF-8
    EXPECT_THROW(signed_payload(missing), UpdateError);
}

TEST(StrictBase64, OneTextPerByteString)
{
    // The last pair uses both symbols of the standard alphabet: 62, 63, 62, 63 as six-bit groups
    // join to the bytes fb ff bf.
    const std::pair<std::string, std::string> valid[] = {
        {"", ""}, {"QQ==", "A"}, {"QUI=", "AB"}, {"QUJD", "ABC"}, {"+/+/", "\xfb\xff\xbf"}};
    for (const auto& [text, bytes] : valid)
        EXPECT_EQ(decode_base64_strict(text), std::optional<std::string>(bytes)) << text;
    // "QR==" would give the same "A" as "QQ==" if its four unused bits were ignored, and "QUJ="
    // leaves two such bits set. Refusing them keeps one text for each byte string. The last entry
    // passes its length explicitly, as the embedded NUL would otherwise cut it to "QQ".
    for (const std::string& text : std::vector<std::string>{"QQ", "QQ=", "Q===", "QR==", "QUJ=", "QQ==\n", " QQ==", "QQ= =", "Q Q==", "QQ=a",
                                   "QUJD====", "=QQ=", "-_-_", "QUJD\r\n", "QQ==QQ==", std::string("QQ\0=", 4)})
        EXPECT_EQ(decode_base64_strict(text), std::nullopt) << text;
}

TEST(VerifyManifest, ChecksInOrderWithTheirTexts)
{
    SigningKey key;
    SigningKey stranger;
    const std::string url = "https://" + HOST + "/pkg/update.zip";
    const std::string digest = sha256_hex("package");
    const UpdateManifest good = signed_manifest(key, url, digest);
    // The unchanged manifest has to pass first; otherwise the refusals below would prove nothing
    // about the changes that cause them.
    EXPECT_NO_THROW(verify_manifest(key_settings(key), good));

    struct Case {
        std::string name;
        std::function<void(UpdaterSettings&, UpdateManifest&)> change;
        std::string error;
    };
    // The messages show the order of the checks: key present, package URL, digest form, signature.
    // Rows that break several rules at once must report the earliest, and the rows about the
    // digest's length and case are signed afresh so that the signature cannot be the reason for
    // the refusal.
    const Case cases[] = {
        {"no key, and everything else wrong too",
         [](UpdaterSettings& s, UpdateManifest& m) {
             // The URL and the digest are broken as well, yet the absent key has to be what is
             // reported.
             s.public_key_b64.clear();
             m.package_url = "http://x";
             m.sha256 = "X";
         },
         "Automatic installation is not configured yet"},
        {"package over http, bad digest too",
         [&](UpdaterSettings&, UpdateManifest& m) {
             m.package_url = "http://" + HOST + "/pkg/update.zip";
             m.sha256 = "X";
         },
         "Untrusted update package URL"},
        {"package on another host", [](UpdaterSettings&, UpdateManifest& m) { m.package_url = "https://" + OTHER + "/u.zip"; },
         "Untrusted update package URL"},
        {"package absent", [](UpdaterSettings&, UpdateManifest& m) { m.package_url = nullptr; },
         "Untrusted update package URL"},
        {"upper-case digest, correctly signed",
         [&](UpdaterSettings&, UpdateManifest& m) {
             // Only the case of the letters differs, and the new manifest is signed over the
             // upper-case text, so the rule on the digest's form is the only one left to refuse
             // it.
             std::string upper = digest;
             for (char& c : upper)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             m = signed_manifest(key, url, upper);
         },
         "Invalid update checksum"},
        {"63 digits", [&](UpdaterSettings&, UpdateManifest& m) { m = signed_manifest(key, url, digest.substr(1)); },
         "Invalid update checksum"},
        {"65 digits", [&](UpdaterSettings&, UpdateManifest& m) { m = signed_manifest(key, url, digest + "0"); },
         "Invalid update checksum"},
        {"digest not text", [](UpdaterSettings&, UpdateManifest& m) { m.sha256 = 12; }, "Invalid update checksum"},
        {"digest absent", [](UpdaterSettings&, UpdateManifest& m) { m.sha256 = nullptr; }, "Invalid update checksum"},
        {"signature absent", [](UpdaterSettings&, UpdateManifest& m) { m.signature = nullptr; },
         "Update signature could not be verified"},
        {"signature not text", [](UpdaterSettings&, UpdateManifest& m) { m.signature = 7; },
         "Update signature could not be verified"},
        {"signature with a line break",
         [](UpdaterSettings&, UpdateManifest& m) { m.signature = m.signature.get<std::string>() + "\n"; },
         "Update signature could not be verified"},
        {"signature by another key",
         [&](UpdaterSettings&, UpdateManifest& m) { m.signature = stranger.sign_b64(signed_payload(m)); },
         "Update signature could not be verified"},
        {"signature over another version", [](UpdaterSettings&, UpdateManifest& m) { m.version = "1.0.4"; },
         "Update signature could not be verified"},
        {"key of 31 bytes",
         [&](UpdaterSettings& s, UpdateManifest&) { s.public_key_b64 = base64(key.public_key().substr(1)); },
         "Update signature could not be verified"},
        {"key with a space", [](UpdaterSettings& s, UpdateManifest&) { s.public_key_b64 = " " + s.public_key_b64; },
         "Update signature could not be verified"},
        {"key not base64", [](UpdaterSettings& s, UpdateManifest&) { s.public_key_b64 = "not a key!"; },
         "Update signature could not be verified"},
    };
    for (const auto& c : cases) {
        UpdaterSettings settings = key_settings(key);
        // Each row works on fresh copies, so a change made for one row does not reach the next.
        UpdateManifest manifest = good;
        c.change(settings, manifest);
        EXPECT_EQ(error_of([&] { verify_manifest(settings, manifest); }), c.error) << c.name;
    }
}

// Every change of one byte anywhere in what the signature covers, in the signature
// or in the key is refused.
TEST(VerifyManifest, EverySingleByteChangeIsRefused)
{
    SigningKey key;
    const UpdaterSettings settings = key_settings(key);
    const UpdateManifest good =
        signed_manifest(key, "https://" + HOST + "/pkg/1.0.3/update.zip", sha256_hex("package"), "1.0.3");
    ASSERT_NO_THROW(verify_manifest(settings, good));

    std::size_t tried = 0;
    std::size_t accepted = 0;
    // Only UpdateError counts as a refusal; another exception type escapes and fails the test. An
    // acceptance is recorded without stopping, so one run names every field that let a change
    // through.
    const auto attempt = [&](const UpdaterSettings& s, const UpdateManifest& m, const std::string& what) {
        ++tried;
        try {
            verify_manifest(s, m);
            ++accepted;
            ADD_FAILURE() << "accepted after changing " << what;
        } catch (const UpdateError&) {
        }
    };
    // Each byte of `text` replaced by each of the 255 other values.
    const auto each_change = [](const std::string& text, const std::function<void(const std::string&)>& use) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            // XOR with 1 to 255 reaches each other value of the byte exactly once. Zero is left
            // out because it would give back the original, which is rightly accepted.
            for (int delta = 1; delta < 256; ++delta) {
                std::string changed = text;
                changed[i] = static_cast<char>(static_cast<unsigned char>(changed[i]) ^ delta);
                use(changed);
            }
        }
    };

    each_change(good.package_url.get<std::string>(), [&](const std::string& v) {
        UpdateManifest m = good;
        m.package_url = v;
        attempt(settings, m, "package_url");
    });
    each_change(good.sha256.get<std::string>(), [&](const std::string& v) {
        UpdateManifest m = good;
        m.sha256 = v;
        attempt(settings, m, "sha256");
    });
    each_change(good.version, [&](const std::string& v) {
        UpdateManifest m = good;
        m.version = v;
        attempt(settings, m, "version");
    });
    each_change(good.signature.get<std::string>(), [&](const std::string& v) {
        UpdateManifest m = good;
        m.signature = v;
        attempt(settings, m, "signature text");
    });
    // Changing the text mostly gives something the strict decoder refuses. Here the decoded bytes
    // are changed and encoded again, so the text is well formed and the refusal has to come from
    // the signature check itself.
    each_change(*decode_base64_strict(good.signature.get<std::string>()), [&](const std::string& v) {
        UpdateManifest m = good;
        m.signature = base64(v);
        attempt(settings, m, "signature bytes");
    });
    each_change(settings.public_key_b64, [&](const std::string& v) {
        UpdaterSettings s = settings;
        s.public_key_b64 = v;
        attempt(s, good, "key text");
    });
    // The same split as for the signature: the loop before this one damages the key's text, this
    // one its bytes behind valid base64.
    each_change(key.public_key(), [&](const std::string& v) {
        UpdaterSettings s = settings;
        s.public_key_b64 = base64(v);
        attempt(s, good, "key bytes");
    });
    // Repeats as a total what the individual failures report, and the line printed after it shows
    // how many changes were really tried.
    EXPECT_EQ(accepted, 0u);
    std::printf("tampering campaign: %zu changed manifests or keys, %zu accepted\n", tried, accepted);
}

// ---- The bundle ------------------------------------------------------------------------------

TEST(CurrentBundle, OnlyThePackagedMorvelBundle)
{
    TempDir root;
    const fs::path bundle = root / APP;
    const fs::path executable = make_installed_bundle(bundle);
    // This executable lies inside two bundles at once. Going up from it, Tool.app comes first, so
    // the outer bundle's correct name must not count.
    const fs::path nested = make_installed_bundle(bundle / "Contents/Helpers/Tool.app");
    const fs::path other = make_installed_bundle(root / "Other.app");
    // Differs from the expected name in letter case only, which shows that the comparison is
    // exact.
    const fs::path lower = make_installed_bundle(root / "morvel vinyl library.app");
    fs::create_directories(root / "bin");
    write_file(root / "bin/morvel", "", 0755);
    // The link lies outside any .app, so the bundle can be found only after the link is resolved.
    // Its neighbour "morvel" is a plain file in the same folder and must be refused.
    fs::create_symlink(executable, root / "bin/launcher");

    struct Case {
        bool macos, packaged;
        fs::path executable;
        std::string expected;  // the bundle, or the error
    };
    const std::string not_packaged = "Automatic installation requires a packaged macOS .app";
    // The first two rows expect the canonical path, since the bundle is returned with links
    // resolved and the temporary folder may itself be reached through one. Each of the two flags
    // is also switched off alone, to show that both are required.
    const Case cases[] = {
        {true, true, executable, fs::weakly_canonical(bundle).string()},
        {true, true, root / "bin/launcher", fs::weakly_canonical(bundle).string()},  // links resolved
        {false, true, executable, not_packaged},
        {true, false, executable, not_packaged},
        {false, false, executable, not_packaged},
        {true, true, root / "bin/morvel", "The running program is not inside an .app"},
        {true, true, "", "The running program is not inside an .app"},
        {true, true, other, "Unexpected application bundle name"},
        {true, true, lower, "Unexpected application bundle name"},
        {true, true, nested, "Unexpected application bundle name"},  // the nearest .app counts
    };
    for (const auto& c : cases) {
        UpdaterSettings settings;
        settings.is_macos = c.macos;
        settings.is_packaged_app = c.packaged;
        settings.executable_path = c.executable;
        // Holds either the path or the error text, so accepted and refused rows share one
        // comparison.
        std::string result;
        try {
            result = current_bundle(settings).string();
        } catch (const std::runtime_error& e) {
            result = e.what();
        }
        EXPECT_EQ(result, c.expected) << c.executable;
    }
}

// ---- The archive's entries ---------------------------------------------------------------------

TEST(SafeZipMembers, RefusesUnsafePathsAndStrayTopLevelEntries)
{
    const std::string unsafe = "Unsafe file path in update archive";
    const std::string one_bundle = "Update must contain one Morvel Vinyl Library.app bundle";
    struct Case {
        std::string name;
        ZipBuilder zip;
        std::string expected;
    };
    // Most refused archives are a complete bundle with one entry added, so that entry alone can be
    // the reason. In the accepted row with doubled slashes the bundle's folder appears twice under
    // different spellings, and both count towards the 4.
    std::vector<Case> cases = {
        {"complete bundle", good_bundle_archive(), "ok 14"},
        {"doubled and trailing slashes",
         ZipBuilder().folder(APP).folder(APP + "Contents//").file(APP + "Contents//MacOS//x", "x").folder(
             "Morvel Vinyl Library.app//"),
         "ok 4"},
        {"parent component", good_bundle_archive().file(APP + "../x", "x"), unsafe},
        {"parent component at the end", good_bundle_archive().folder(APP + "Contents/.."), unsafe},
        {"current component", good_bundle_archive().file(APP + "./x", "x"), unsafe},
        {"absolute", good_bundle_archive().file("/" + APP + "x", "x"), unsafe},
        {"backslash", good_bundle_archive().file(APP + "Contents\\..\\..\\x", "x"), unsafe},
        {"second top-level folder", good_bundle_archive().folder("Extras/"), one_bundle},
        {"file beside the bundle", good_bundle_archive().file("README", "x"), one_bundle},
        {"another bundle name", ZipBuilder().file("Morvel Vinyl Library 2.app/x", "x"), one_bundle},
        {"no entries", ZipBuilder(), one_bundle},
    };
    for (const auto& c : cases)
        EXPECT_EQ(members_result(c.zip), c.expected) << c.name;

    // Tests both sides of the limit with one builder: exactly the permitted number of entries
    // passes, and the entry added afterwards tips it over. The literal 25000 also pins the
    // constant's value.
    ZipBuilder at_limit;
    for (std::size_t i = 0; i < MAX_ARCHIVE_ENTRIES; ++i)
        at_limit.file(APP + "f" + std::to_string(i), "");
    EXPECT_EQ(members_result(at_limit), "ok 25000");
    at_limit.file(APP + "one-more", "");
    EXPECT_EQ(members_result(at_limit), "Update contains too many files");
}

// ---- Whole preparations ----------------------------------------------------------------------------

class Installer : public ::testing::Test {
protected:
    // The order of these members matters, since they are initialised from top to bottom: the paths
    // are built from root, the servers need the authority, and the settings need the key.
    // Destruction runs the other way, so the servers are gone before the temporary folder is.
    TempDir root;
    // Quotes, spaces and "$(...)" in every path the script is given.
    const fs::path apps = root / "Apps $(touch pwned) 'q'";
    const fs::path bundle = apps / "Morvel Vinyl Library.app";
    SigningKey key;
    TestCa ca;
    // One certificate covers both trusted names. The untrusted name gets a server of its own, so
    // its connections can be counted separately.
    TlsServer server{ca, {HOST, WWW}};
    TlsServer other{ca, {OTHER}};
    UpdaterSettings settings = key_settings(key);
    const std::string package_path = "/pkg/1.0.3/update.zip";

    void SetUp() override
    {
        fs::create_directories(apps);
        settings.is_macos = true;
        settings.is_packaged_app = true;
        settings.executable_path = make_installed_bundle(bundle);
        // The untrusted host is routed as well, and its certificate is valid. A connection to it
        // would therefore succeed, so a refusal comes from the updater's own rule and not from a
        // failed lookup or handshake.
        settings.transport = test_transport(ca, {{HOST + ":443", server.address()},
                                                 {WWW + ":443", server.address()},
                                                 {OTHER + ":443", other.address()}});
    }

    std::string url(const std::string& path) const { return "https://" + HOST + path; }

    // Serves `package` and returns a manifest signed for it.
    UpdateManifest serve(const std::string& package)
    {
        server.respond(package_path, 200, package, "application/zip");
        return signed_manifest(key, url(package_path), sha256_hex(package));
    }

    // Looks beside the bundle, where preparations create their working folders. Searching
    // backwards from position 0 can match only at the start, so this is a prefix test.
    std::vector<fs::path> staging_folders() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(apps)) {
            if (entry.path().filename().string().rfind(".morvel-update-", 0) == 0)
                found.push_back(entry.path());
        }
        return found;
    }
};

TEST_F(Installer, PreparesASignedUpdateAndTheScriptSwapsItIn)
{
    const fs::path opened = root / "opened.txt";
    const fs::path opener = root / "open's stand-in";
    write_file(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + opened.string() + "'\n", 0755);
    settings.open_command = opener.string();
    const UpdateManifest manifest = serve(good_bundle_archive("new").bytes());
    const auto installed = snapshot(bundle);

    PreparedUpdate prepared = prepare_update(settings, manifest);
    // A start meanwhile (another instance) leaves the update being prepared alone.
    remove_update_leftovers(apps);
    EXPECT_EQ(staging_folders().size(), 1u);

    const fs::path target = fs::weakly_canonical(bundle);
    EXPECT_EQ(prepared.target, target);
    const fs::path staging = prepared.script.parent_path();
    EXPECT_EQ(staging.parent_path(), target.parent_path());
    EXPECT_THAT(staging.filename().string(), StartsWith(".morvel-update-"));
    EXPECT_EQ(mode_of(staging), 0700u);
    EXPECT_EQ(prepared.staged, staging / "unpacked" / "Morvel Vinyl Library.app");
    EXPECT_EQ(prepared.script, staging / "install.sh");
    EXPECT_EQ(mode_of(prepared.script), 0700u);
    EXPECT_EQ(read_file(prepared.script), helper_script(120, opener.string()));
    EXPECT_FALSE(fs::exists(staging / "update.zip"));
    EXPECT_EQ(snapshot(bundle), installed);

    // The unpacked bundle: contents, permission bits and the framework's links.
    const fs::path& staged = prepared.staged;
    EXPECT_EQ(read_file(staged / "Contents/Info.plist"), "<plist>new</plist>");
    EXPECT_EQ(mode_of(staged / "Contents/MacOS/Morvel Vinyl Library"), 0755u);
    EXPECT_EQ(mode_of(staged / "Contents/Resources"), 0755u);  // the owner keeps full access to folders
    EXPECT_EQ(mode_of(staged / "Contents/Resources/cacert.pem"), 0444u);
    const fs::path framework = staged / "Contents/Frameworks/Sound.framework";
    EXPECT_EQ(fs::read_symlink(framework / "Versions/Current"), "A");
    EXPECT_EQ(fs::read_symlink(framework / "Sound"), "Versions/Current/Sound");
    EXPECT_EQ(read_file(staged / "Contents/Frameworks/Sound"), "library");

    // One request, with the updater's User-Agent as its only header of its own.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, package_path);
    const std::multimap<std::string, std::string> headers = {{"Host", HOST},
                                                             {"User-Agent", "MorvelVinylLibrary-Updater"}};
    EXPECT_EQ(requests[0].headers, headers);

    // The application has quit: the script swaps the bundles and opens the new one.
    const pid_t quit = start_process({"/bin/true"});
    ASSERT_EQ(::waitpid(quit, nullptr, 0), quit);
    EXPECT_EQ(run_and_wait({"/bin/bash", prepared.script.string(), std::to_string(quit), target.string(),
                            staged.string()}),
              0);
    EXPECT_EQ(read_file(bundle / "Contents/Info.plist"), "<plist>new</plist>");
    EXPECT_EQ(read_file(staging / "old-app-backup/Contents/Info.plist"), "<plist>old</plist>");
    EXPECT_TRUE(fs::is_empty(staging / "unpacked"));
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(staging))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"install.sh", "old-app-backup", "unpacked"}));
    EXPECT_EQ(read_file(opened), target.string() + "\n");
    EXPECT_FALSE(fs::exists(root / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));

    // The next start keeps the folder: the previous bundle stays there for recovery.
    prepared.lock.reset();
    remove_update_leftovers(apps);
    EXPECT_EQ(staging_folders(), std::vector<fs::path>{staging});
    EXPECT_EQ(read_file(staging / "old-app-backup/Contents/Info.plist"), "<plist>old</plist>");
    EXPECT_EQ(read_file(bundle / "Contents/Info.plist"), "<plist>new</plist>");

    // An install whose swap did not happen leaves no backup: that folder goes.
    fs::remove_all(staging / "old-app-backup");
    remove_update_leftovers(apps);
    EXPECT_TRUE(staging_folders().empty());
}

// A download cut short leaves the package, part of the unpacked bundle (with its links)
// and the script in the staging folder; a folder of that name may also be something else.
TEST(UpdateLeftovers, OnlyOwnStagingFoldersGoAndNoLinkIsFollowed)
{
    TempDir root;
    const auto put = [](const fs::path& path, const std::string& content, unsigned mode = 0644) {
        fs::create_directories(path.parent_path());
        write_file(path, content, mode);
    };
    const fs::path apps = root / "Applications";
    make_installed_bundle(apps / APP);
    const fs::path precious = root / "precious";
    put(precious / "keep.txt", "mine");

    const fs::path cut = apps / ".morvel-update-Ab3dE9";
    put(cut / "update.zip", std::string(1 << 20, 'z'));
    const fs::path framework = cut / "unpacked" / APP / "Contents/Frameworks/Sound.framework";
    put(framework / "Versions/A/Sound", "library", 0755);
    fs::create_symlink("A", framework / "Versions/Current");
    fs::create_symlink("Versions/Current/Sound", framework / "Sound");
    fs::create_symlink("../../../../../install.sh", framework / "Script");  // back up to the staging folder
    put(cut / "install.sh", "#!/bin/bash\n", 0700);
    fs::create_directories(cut / "unpacked/empty");

    // Named like one but a link, to a folder that must stay whole; and a file so named.
    fs::create_directory_symlink(precious, apps / ".morvel-update-L1nk00");
    put(apps / ".morvel-update-F1le00", "a file");

    // Foreign links and a pipe inside: they stay, with the folders holding them.
    const fs::path foreign = apps / ".morvel-update-Zz9Yy8";
    put(foreign / "update.zip", "zip");
    put(foreign / "unpacked/part", "part");
    fs::create_directory_symlink(precious, foreign / "unpacked/away");
    fs::create_symlink(precious / "keep.txt", foreign / "absolute");
    fs::create_symlink("../precious", foreign / "escaping");
    fs::create_directories(foreign / "pipe");
    ASSERT_EQ(::mkfifo((foreign / "pipe/fifo").c_str(), 0600), 0);

    const std::vector<std::string> near_misses = {
        ".morvel-update-Ab3dE",    ".morvel-update-Ab3dE9x", ".morvel-update-Ab3d-9", ".morvel-update-Ab3d.9",
        "morvel-update-Ab3dE9",    ".morvel-update-",        ".morvel-updates-Ab3dE", ".Morvel-update-Ab3dE9",
        ".morvel-update-Ab3d\xc3\xa9"};
    for (const auto& name : near_misses)
        put(apps / name / "update.zip", "zip");

    remove_update_leftovers(apps);

    EXPECT_FALSE(fs::exists(fs::symlink_status(cut)));
    EXPECT_TRUE(fs::is_symlink(apps / ".morvel-update-L1nk00"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(apps / ".morvel-update-F1le00")));
    EXPECT_EQ(read_file(precious / "keep.txt"), "mine");
    EXPECT_EQ(read_file(apps / APP / "Contents/Info.plist"), "<plist>old</plist>");
    std::set<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(foreign))
        left.insert(entry.path().lexically_relative(foreign).string());
    EXPECT_EQ(left, (std::set<std::string>{"unpacked", "unpacked/away", "absolute", "escaping", "pipe", "pipe/fifo"}));
    for (const auto& name : near_misses)
        EXPECT_EQ(read_file(apps / name / "update.zip"), "zip") << name;

    EXPECT_NO_THROW(remove_update_leftovers(root / "not there"));
}

TEST_F(Installer, TrustedRedirectsAreFollowed)
{
    const std::string package = good_bundle_archive().bytes();
    // The signature covers the original URL and the digest, not the place the bytes finally come
    // from. The target is acceptable because its host is trusted too, and the query string plays
    // no part in finding the handler.
    server.redirect(package_path, 302, "https://" + WWW + "/mirror/update.zip?sig=1");
    server.respond("/mirror/update.zip", 200, package, "application/zip");
    const PreparedUpdate prepared = prepare_update(settings, signed_manifest(key, url(package_path), sha256_hex(package)));
    EXPECT_TRUE(fs::is_directory(prepared.staged / "Contents/MacOS"));
}

// Each row serves one bad package and must end with its own message and an unchanged folder tree.
// Apart from the row with a wrong digest, the packages that arrive are signed for the very bytes
// served, so the archive rules have to catch them, not the checksum.
TEST_F(Installer, RefusedPackagesLeaveNothingBehind)
{
    const std::string good = good_bundle_archive().bytes();
    // The process id keeps files left by another run from being mistaken for an escape in this
    // one.
    const std::string escape_name = "morvel-zip-slip-" + std::to_string(::getpid());
    struct Case {
        std::string name;
        std::function<UpdateManifest()> setup;
        std::string error;
    };
    // Returns a function, because all rows share one URL and a package may be served only when its
    // row is due. The bytes are copied into it, as the builder is a temporary that no longer
    // exists by then.
    const auto archive = [&](const ZipBuilder& zip) { return [&, bytes = zip.bytes()] { return serve(bytes); }; };
    const std::string unsafe_path = "Unsafe file path in update archive";
    const std::string unsafe_link = "Unsafe link in update archive";
    std::vector<Case> cases = {
        {"digest of another package", [&] { serve(good); return signed_manifest(key, url(package_path), sha256_hex("x")); },
         "Downloaded update checksum does not match"},
        {"redirect to another host",
         [&] {
             server.redirect(package_path, 302, "https://" + OTHER + "/update.zip");
             // A good package waits at the forbidden address, so an updater that followed the
             // redirect would succeed there and fail this row.
             other.respond("/update.zip", 200, good);
             return signed_manifest(key, url(package_path), sha256_hex(good));
         },
         "Untrusted download redirect"},
        {"redirect to plain http",
         [&] {
             server.redirect(package_path, 301, "http://" + HOST + "/update.zip");
             return signed_manifest(key, url(package_path), sha256_hex(good));
         },
         "Untrusted download redirect"},
        {"missing package",
         [&] {
             server.respond(package_path, 404, "gone");
             return signed_manifest(key, url(package_path), sha256_hex(good));
         },
         "HTTP Error 404: Not Found"},
        {"not a zip archive", [&] { return serve("this is not a zip archive"); }, "Not a zip archive"},
        {"truncated archive", [&] { return serve(good.substr(0, good.size() / 2)); }, "Not a zip archive"},
        {"parent component", archive(good_bundle_archive().file(APP + "../" + escape_name, "x")), unsafe_path},
        {"climbing to the root",
         archive(good_bundle_archive().file(APP + "../../../../../../../../tmp/" + escape_name, "x")), unsafe_path},
        {"current component", archive(good_bundle_archive().file(APP + "./x", "x")), unsafe_path},
        {"absolute path", archive(good_bundle_archive().file("/tmp/" + escape_name, "x")), unsafe_path},
        {"backslash", archive(good_bundle_archive().file(APP + "..\\..\\" + escape_name, "x")), unsafe_path},
        {"second top-level folder", archive(good_bundle_archive().folder("Extras/").file("Extras/x", "x")),
         "Update must contain one Morvel Vinyl Library.app bundle"},
        {"link to an absolute path", archive(good_bundle_archive().link(APP + "Contents/Resources/etc", "/etc")),
         unsafe_link},
        {"link climbing out", archive(good_bundle_archive().link(APP + "Contents/up", "../../" + escape_name)),
         unsafe_link},
        {"file through a link",
         archive(good_bundle_archive().link(APP + "Contents/L", "Resources").file(APP + "Contents/L/evil", "x")),
         unsafe_link},
        {"file through a link named later",
         archive(good_bundle_archive().file(APP + "Contents/L/evil", "x").link(APP + "Contents/L", "Resources")),
         unsafe_link},
        {"links chained out",
         archive(good_bundle_archive().link(APP + "Contents/B", ".").link(APP + "Contents/L", "B/../..")),
         unsafe_link},
        {"bundle is a link", archive(ZipBuilder().link("Morvel Vinyl Library.app", ".")), unsafe_link},
        {"no MacOS folder", archive(ZipBuilder().file(APP + "Contents/Info.plist", "x")),
         "Downloaded app bundle is incomplete"},
        {"MacOS is a file",
         archive(ZipBuilder().file(APP + "Contents/Info.plist", "x").file(APP + "Contents/MacOS", "x")),
         "Downloaded app bundle is incomplete"},
        {"no Info.plist", archive(ZipBuilder().folder(APP + "Contents/MacOS/")), "Downloaded app bundle is incomplete"},
    };
    {
        // The complete bundle has 14 entries already, so adding the permitted maximum of 25,000
        // gives the 25,014 in the row's name.
        ZipBuilder many = good_bundle_archive();
        for (std::size_t i = 0; i < MAX_ARCHIVE_ENTRIES; ++i)
            many.file(APP + "Contents/Resources/f" + std::to_string(i), "");
        cases.push_back({"25,014 entries", archive(many), "Update contains too many files"});
    }
    {
        // A stored entry whose bytes were changed after zipping: a CRC error while unpacking.
        const std::string payload(4096, '\x5a');
        // The entry is stored uncompressed so that its bytes can be found in the archive. Changing
        // one leaves the archive's structure whole, and the digest is taken after the change, so
        // the download is accepted and only the entry's CRC can reveal it.
        std::string damaged = good_bundle_archive().stored_file(APP + "Contents/Resources/blob", payload).bytes();
        const auto at = damaged.find(std::string(64, '\x5a'));
        ASSERT_NE(at, std::string::npos);
        damaged[at] = 'X';
        // `damaged` is captured by value because this block ends before the row runs.
        cases.push_back({"damaged entry", [&, damaged] { return serve(damaged); }, "CRC error"});
    }

    // One snapshot serves every row: whatever a refused package left in the tree would show up in
    // its own row and in those after it.
    const auto before = snapshot(root.path());
    for (const auto& c : cases) {
        const UpdateManifest manifest = c.setup();
        const std::string error = error_of([&] { prepare_update(settings, manifest); });
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(snapshot(root.path()), before) << c.name;
    }
    // Paths outside the temporary folder are not in the snapshots, so the place the climbing and
    // absolute names aim at is checked separately.
    EXPECT_FALSE(fs::exists("/tmp/" + escape_name));
    // Counts handshakes, not requests: a forbidden host must not even be contacted.
    EXPECT_EQ(other.connection_count(), 0);
}

TEST_F(Installer, AManifestThatFailsVerificationDownloadsNothing)
{
    UpdateManifest manifest = serve(good_bundle_archive().bytes());
    // Changed after signing, so the signature no longer fits.
    manifest.version = "9.9.9";
    const auto before = snapshot(root.path());
    EXPECT_EQ(error_of([&] { prepare_update(settings, manifest); }), "Update signature could not be verified");
    // Now the manifest is valid and the running program's place is wrong. This too must be found
    // out before the download, so the handshake count below covers both refusals.
    settings.executable_path = root / "elsewhere/morvel";
    EXPECT_EQ(error_of([&] { prepare_update(settings, serve(good_bundle_archive().bytes())); }),
              "The running program is not inside an .app");
    EXPECT_EQ(server.connection_count(), 0);
    EXPECT_EQ(snapshot(root.path()), before);
}

TEST_F(Installer, RefusesAFolderItCannotWriteTo)
{
    const UpdateManifest manifest = serve(good_bundle_archive().bytes());
    // The outer folder is made passable for other users, so that when the test runs as root and
    // switches its user id, the missing write permission on the inner folder is the only obstacle.
    fs::permissions(root.path(), fs::perms(0755));
    fs::permissions(apps, fs::perms(0555));
    // Taken after the modes are changed, so the test's own changes do not count as a difference.
    const auto before = snapshot(root.path());
    std::string error;
    if (::geteuid() == 0) {
        // Root may write anywhere; the writability test asks as the real user.
        ASSERT_EQ(::setreuid(65534, static_cast<uid_t>(-1)), 0);
        error = error_of([&] { prepare_update(settings, manifest); });
        // Only the real user id was switched; the effective id stayed 0, which is what permits the
        // way back. The call is reached even after a refusal, since error_of turns the exception
        // into text.
        ASSERT_EQ(::setreuid(0, static_cast<uid_t>(-1)), 0);
    } else {
        error = error_of([&] { prepare_update(settings, manifest); });
    }
    EXPECT_EQ(error, "The Applications folder is not writable by this user");
    EXPECT_EQ(server.connection_count(), 0);
    EXPECT_EQ(snapshot(root.path()), before);
    // Write permission has to return before the fixture ends, or an ordinary user could not remove
    // the bundle from this folder.
    fs::permissions(apps, fs::perms(0755));
}

// macOS unpacks with its archive tool; stand-ins show how its outcomes are handled.
TEST_F(Installer, ArchiveToolOutcomes)
{
    const UpdateManifest manifest = serve(good_bundle_archive().bytes());
    const fs::path tools = root / "tools";
    fs::create_directories(tools);
    // Both the exit status and the text on standard error have to appear in the resulting message.
    write_file(tools / "fails", "#!/bin/sh\necho \"ditto: Couldn't read PKZip signature\" >&2\nexit 1\n", 0755);
    // With exec, sleep takes over the shell's process, so stopping the tool at the timeout stops
    // the sleep as well and leaves no child behind.
    write_file(tools / "hangs", "#!/bin/sh\nexec sleep 30\n", 0755);
    // Checks how the tool is called: the options -x -k, then the archive, then the destination.
    // Other options end with status 9, so a changed call would fail the last part of this test.
    write_file(tools / "unzips", "#!/bin/sh\n[ \"$1 $2\" = '-x -k' ] || exit 9\nexec unzip -q \"$3\" -d \"$4\"\n", 0755);
    const auto before = snapshot(root.path());

    settings.unpack_tool = tools / "fails";
    EXPECT_EQ(error_of([&] { prepare_update(settings, manifest); }),
              (tools / "fails").string() + " failed with exit status 1: ditto: Couldn't read PKZip signature");
    EXPECT_EQ(snapshot(root.path()), before);

    settings.unpack_tool = tools / "hangs";
    settings.unpack_timeout = std::chrono::milliseconds(500);
    EXPECT_EQ(error_of([&] { prepare_update(settings, manifest); }),
              (tools / "hangs").string() + " did not finish within 0.5 s");
    EXPECT_EQ(snapshot(root.path()), before);

    // A tool that cannot be started at all is the third kind of failure, apart from one that fails
    // and one that hangs. Here too the staging folder must be gone afterwards.
    settings.unpack_tool = tools / "missing";
    EXPECT_THAT(error_of([&] { prepare_update(settings, manifest); }), HasSubstr("No such file or directory"));
    EXPECT_EQ(snapshot(root.path()), before);

    // Success can be shown only where unzip is installed; elsewhere this part is passed over.
    if (fs::exists("/usr/bin/unzip")) {
        settings.unpack_tool = tools / "unzips";
        const PreparedUpdate prepared = prepare_update(settings, manifest);
        EXPECT_EQ(read_file(prepared.staged / "Contents/Info.plist"), "<plist>new</plist>");
    }
}

TEST_F(Installer, LaunchInstallStartsTheScriptInItsOwnSession)
{
    // The script waits for this test process, which will not quit, so a single try keeps the wait
    // short.
    settings.install_wait_tries = 1;
    const PreparedUpdate prepared = prepare_update(settings, serve(good_bundle_archive().bytes()));
    const auto before = snapshot(root.path());

    const pid_t child = launch_install(prepared);
    // A process whose session id equals its own id leads a session of its own, so the installer
    // does not belong to the application's session. The question has to be asked before waitpid,
    // after which the id is no longer valid.
    EXPECT_EQ(::getsid(child), child);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // It was handed this process's id, which is still running: it gives up unchanged.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(snapshot(root.path()), before);

    // A shell that does not exist is reported to the caller as an exception, so the application
    // learns that no installer is running before it quits.
    EXPECT_THAT(error_of([&] { launch_install(prepared, "/nonexistent/bash"); }),
                HasSubstr("Could not start the update installer: No such file or directory"));
}

TEST_F(Installer, TheScriptHoldsTheStagingFolderUntilItEnds)
{
    PreparedUpdate prepared = prepare_update(settings, serve(good_bundle_archive().bytes()));
    // A stand-in for the shell that waits for the test's word.
    const fs::path word = root / "word";
    ASSERT_EQ(::mkfifo(word.c_str(), 0600), 0);
    const fs::path shell = root / "waiting shell";
    write_file(shell, "#!/bin/sh\nread line < '" + word.string() + "'\n", 0755);

    const pid_t child = launch_install(prepared, shell.string());
    prepared.lock.reset();  // the application has quit
    remove_update_leftovers(apps);
    EXPECT_EQ(staging_folders().size(), 1u);

    std::ofstream(word) << "go\n";
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    remove_update_leftovers(apps);
    EXPECT_TRUE(staging_folders().empty());
}

// ---- The size limit, with packages streamed by the server -----------------------------------------

class PackageSize : public Installer {
protected:
    // Atomic because a server thread and the watching thread write these while the test's own
    // thread reads them.
    std::atomic<std::uint64_t> sent{0};
    std::atomic<std::uint64_t> largest_file{0};

    // Serves `size` generated bytes (never held in memory) and returns a manifest
    // whose digest does not match them.
    UpdateManifest serve_generated(std::uint64_t size)
    {
        server.on_get(package_path, [this, size](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(
                static_cast<size_t>(size), "application/zip",
                [this](size_t offset, size_t length, httplib::DataSink& sink) {
                    // Built once and reused for every piece, so even a package of several
                    // gigabytes costs the server 64 KiB.
                    static const std::string block = [] {
                        std::string b(1 << 16, '\0');
                        for (std::size_t i = 0; i < b.size(); ++i)
                            b[i] = static_cast<char>(i * 31 + 7);
                        return b;
                    }();
                    const std::size_t n = std::min<std::size_t>(length, block.size());
                    // The write fails once the client has hung up; returning false then ends the
                    // response.
                    if (!sink.write(block.data(), n))
                        return false;
                    // The offset plus this piece is the total handed to the connection so far.
                    // That can exceed what the client has read, since the sockets buffer some of
                    // it.
                    sent = offset + n;
                    return true;
                });
        });
        return signed_manifest(key, url(package_path), sha256_hex(""));
    }

    // Runs `call` while watching how large update.zip grows on disk.
    std::string watched(const std::function<void()>& call)
    {
        std::atomic<bool> done{false};
        std::thread watcher([&] {
            while (!done) {
                for (const auto& folder : staging_folders()) {
                    std::error_code ec;
                    // The form with an error code is used because the file may not exist yet, or
                    // may vanish between the listing and this call.
                    const auto size = fs::file_size(folder / "update.zip", ec);
                    // The watcher is the only writer, so comparing and then storing needs no
                    // atomic exchange.
                    if (!ec && size > largest_file)
                        largest_file = size;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        // Exceptions from the call come back as text, so the lines that stop and join the watcher
        // are reached; destroying a thread still joinable would end the whole program.
        const std::string error = error_of(call);
        done = true;
        watcher.join();
        return error;
    }
};

TEST_F(PackageSize, ExactlyTheLimitPassesTheSizeRule)
{
    const UpdateManifest manifest = serve_generated(MAX_ARCHIVE_BYTES);
    // The checksum message is the sign of success here: it means the package was accepted for its
    // size and read to the end, and was refused only for its deliberately wrong digest.
    EXPECT_EQ(watched([&] { prepare_update(settings, manifest); }), "Downloaded update checksum does not match");
    EXPECT_EQ(sent.load(), MAX_ARCHIVE_BYTES);
    EXPECT_TRUE(staging_folders().empty());
}

TEST_F(PackageSize, OneByteMoreIsRefused)
{
    const UpdateManifest manifest = serve_generated(MAX_ARCHIVE_BYTES + 1);
    EXPECT_EQ(watched([&] { prepare_update(settings, manifest); }), "Update exceeds permitted size");
    // The file on disk must not pass the limit even briefly, so the excess has to be noticed
    // before it is written.
    EXPECT_LE(largest_file.load(), MAX_ARCHIVE_BYTES);
    EXPECT_TRUE(staging_folders().empty());
    std::printf("largest update.zip on disk: %llu bytes\n", static_cast<unsigned long long>(largest_file.load()));
}

TEST_F(PackageSize, AnEndlessPackageStopsWithinOnePiece)
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    [[maybe_unused]] const long peak_before_kib = usage.ru_maxrss;  // unread under AddressSanitizer

    const UpdateManifest manifest = serve_generated(std::uint64_t(4) << 30);
    EXPECT_EQ(watched([&] { prepare_update(settings, manifest); }), "Update exceeds permitted size");

    // What the server got out before the client hung up: the limit, the piece that
    // crossed it, and what the sockets' buffers held.
    EXPECT_LE(sent.load(), MAX_ARCHIVE_BYTES + UPDATE_DOWNLOAD_PIECE + (16u << 20));
    EXPECT_LE(largest_file.load(), MAX_ARCHIVE_BYTES);
    ::getrusage(RUSAGE_SELF, &usage);
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer keeps freed pieces in its quarantine, so the figure means nothing there.)
    EXPECT_LT(usage.ru_maxrss - peak_before_kib, 64 * 1024) << "peak memory grew by this many KiB";
#endif
    EXPECT_TRUE(staging_folders().empty());
    std::printf("sent before the download stopped: %llu bytes (limit %llu); largest update.zip %llu bytes\n",
                static_cast<unsigned long long>(sent.load()), static_cast<unsigned long long>(MAX_ARCHIVE_BYTES),
                static_cast<unsigned long long>(largest_file.load()));
}
