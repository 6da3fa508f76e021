// The install script, run by bash on a bundle layout the test builds, with a
// stand-in "open" and stand-in application processes. When the tests run as root
// the script runs as an ordinary user (as it does in use), so that folders it may
// not write to really stop it.

#include "updates/app_updater.h"
#include "support/temp_dir.h"
#include "update_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The script must not run as root, because root ignores the permission bits that two tests set to
// make its moves fail.
constexpr uid_t TEST_USER = 65534;

// Each test starts from a fresh tree with an "old" bundle installed and a "new" one unpacked in
// the staging folder. It then changes the tree or the script, calls run(), and checks the exit
// status and what the folders hold.
class InstallScript : public ::testing::Test {
protected:
    // Declared first because members are initialised in declaration order and the paths below are
    // built from it.
    TempDir root;
    // Spaces, quotes and a command substitution are all legal in a folder name, so a path the
    // script left unquoted would be split or expanded.
    const fs::path apps = root / "Apps $(touch pwned) 'q'";
    const fs::path target = apps / "Morvel Vinyl Library.app";
    const fs::path staging = apps / ".morvel-update-Ab12Cd";
    const fs::path staged = staging / "unpacked" / "Morvel Vinyl Library.app";
    const fs::path script = staging / "install.sh";
    const fs::path opened = root / "opened.txt";
    const bool as_root = ::geteuid() == 0;

    void SetUp() override
    {
        // Skipping here returns from SetUp at once, and the test body does not run.
        if (as_root && !fs::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "running as root without setpriv";
        make_installed_bundle(target, "old");
        make_installed_bundle(staged, "new");
        const fs::path opener = root / "open stand-in";
        // printf repeats its format for each argument, so opened.txt gets one line per argument. A
        // path split at its spaces would show up as several lines.
        write_file(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened.string() + "'\n", 0755);
        // The first argument is the wait limit in seconds, kept short here. The second is the
        // command that opens the application.
        write_script(helper_script(2, opener.string()));
    }

    void write_script(const std::string& text)
    {
        // Removing the old file first means the text and mode 0700 go to a newly created file, not
        // to one that an earlier run() handed to the other user.
        fs::remove(script);
        write_file(script, text, 0700);
    }

    // The command line, as the ordinary user when the test runs as root.
    std::vector<std::string> as_user(std::vector<std::string> args) const
    {
        if (!as_root)
            return args;
        // setpriv changes the ids and then executes the command in the same process, so the id
        // that start_process returns can still be signalled and waited for.
        std::vector<std::string> wrapped = {"/usr/bin/setpriv", "--reuid=" + std::to_string(TEST_USER),
                                            "--regid=" + std::to_string(TEST_USER), "--clear-groups"};
        wrapped.insert(wrapped.end(), args.begin(), args.end());
        return wrapped;
    }

    // Returns the script's exit status. The tests expect 0 for installed, 2 for an application
    // still running, 3 for nothing to swap, 4 when the old bundle cannot be moved aside and 5 when
    // the swap failed and was undone.
    int run(pid_t app)
    {
        // What the test wrote belongs to root, and the 0700 script could not even be read by the
        // other user. Ownership is handed over before each run because tests add files between
        // runs.
        if (as_root) {
            fs::permissions(root.path(), fs::perms(0755));
            EXPECT_EQ(::lchown(root.path().c_str(), TEST_USER, TEST_USER), 0);
            for (auto it = fs::recursive_directory_iterator(root.path()); it != fs::recursive_directory_iterator(); ++it)
                EXPECT_EQ(::lchown(it->path().c_str(), TEST_USER, TEST_USER), 0);
        }
        return run_and_wait(as_user({"/bin/bash", script.string(), std::to_string(app), target.string(), staged.string()}));
    }

    // The id of a process that has ended.
    static pid_t ended_process()
    {
        // Waiting for the child also reaps it. An unreaped process would keep its id in the
        // process table and could still look alive.
        const pid_t child = start_process({"/bin/true"});
        ::waitpid(child, nullptr, 0);
        return child;
    }

    std::string marker(const fs::path& bundle) const { return read_file(bundle / "Contents/Info.plist"); }
};

}  // namespace

TEST_F(InstallScript, SwapsTheBundlesAndOpensTheNewOne)
{
    EXPECT_EQ(run(ended_process()), 0);
    EXPECT_EQ(marker(target), "<plist>new</plist>");
    EXPECT_EQ(marker(staging / "old-app-backup"), "<plist>old</plist>");
    // The staged bundle was moved, not copied.
    EXPECT_TRUE(fs::is_empty(staging / "unpacked"));
    EXPECT_EQ(read_file(opened), target.string() + "\n");
    EXPECT_FALSE(fs::exists(root / "pwned"));
}

TEST_F(InstallScript, AFailingOpenStillCountsAsInstalled)
{
    for (const std::string& open : std::vector<std::string>{"/bin/false", "/nonexistent/open"}) {
        write_script(helper_script(2, open));
        // The first round used up the staged bundle and left a backup, so both are reset before
        // the second.
        fs::remove_all(staging / "old-app-backup");
        if (!fs::exists(staged))
            make_installed_bundle(staged, "new");
        EXPECT_EQ(run(ended_process()), 0) << open;
        EXPECT_EQ(marker(target), "<plist>new</plist>") << open;
    }
}

TEST_F(InstallScript, GivesUpWhileTheApplicationRuns)
{
    write_script(helper_script(1, "/bin/true"));
    // Thirty seconds far outlasts the limit of one, so the script has to give up first.
    const pid_t app = start_process(as_user({"/bin/sleep", "30"}));
    const auto before = snapshot(root.path());
    EXPECT_EQ(run(app), 2);
    ::kill(app, SIGKILL);
    ::waitpid(app, nullptr, 0);
    EXPECT_EQ(marker(target), "<plist>old</plist>");
    EXPECT_EQ(marker(staged), "<plist>new</plist>");
    EXPECT_EQ(snapshot(root.path()), before);
}

TEST_F(InstallScript, WaitsForTheApplicationToQuit)
{
    write_script(helper_script(20, "/bin/true"));
    const pid_t app = start_process(as_user({"/bin/sleep", "1"}));
    // Reap the stand-in as soon as it ends, as the system does for a quitting application.
    std::thread reaper([app] { ::waitpid(app, nullptr, 0); });
    EXPECT_EQ(run(app), 0);
    // A thread that is still joinable when destroyed ends the whole program.
    reaper.join();
    EXPECT_EQ(marker(target), "<plist>new</plist>");
}

TEST_F(InstallScript, ChangesNothingWhenThereIsNothingToSwap)
{
    struct Case {
        std::string name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"staged bundle without Contents/MacOS", [&] { fs::remove_all(staged / "Contents/MacOS"); }},
        {"staged bundle missing", [&] { fs::remove_all(staged); }},
        {"target missing", [&] { fs::remove_all(target); }},
        {"target is a file",
         [&] {
             fs::remove_all(target);
             write_file(target, "not a bundle");
         }},
    };
    for (const auto& c : cases) {
        // The case before may have left a plain file, or nothing, in either place. The snapshot is
        // taken after arrange(), so a difference can only come from the script.
        fs::remove_all(target);
        fs::remove_all(staged);
        make_installed_bundle(target, "old");
        make_installed_bundle(staged, "new");
        c.arrange();
        const auto before = snapshot(root.path());
        EXPECT_EQ(run(ended_process()), 3) << c.name;
        EXPECT_EQ(snapshot(root.path()), before) << c.name;
    }
}

TEST_F(InstallScript, ChangesNothingWhenTheOldBundleCannotBeMovedAside)
{
    // Moving a bundle out of a folder needs write permission on that folder, so the very first
    // move fails.
    fs::permissions(apps, fs::perms(0555));
    const auto before = snapshot(root.path());
    EXPECT_EQ(run(ended_process()), 4);
    EXPECT_EQ(snapshot(root.path()), before);
    fs::permissions(apps, fs::perms(0755));
}

TEST_F(InstallScript, PutsTheOldBundleBackWhenTheSwapFails)
{
    // Only the staged bundle is stuck here. The old one can still be moved aside, so the script
    // gets past its first move and has to undo it, which gives 5 and not 4.
    fs::permissions(staging / "unpacked", fs::perms(0555));
    const auto before = snapshot(root.path());
    EXPECT_EQ(run(ended_process()), 5);
    EXPECT_EQ(snapshot(root.path()), before);
    EXPECT_EQ(marker(target), "<plist>old</plist>");
    EXPECT_FALSE(fs::exists(staging / "old-app-backup"));
    EXPECT_FALSE(fs::exists(opened));
    fs::permissions(staging / "unpacked", fs::perms(0755));
}

TEST(HelperScript, InstalledFormWaitsTwoMinutesAndUsesOpen)
{
    EXPECT_EQ(HELPER_SCRIPT, helper_script(120, "/usr/bin/open"));
    EXPECT_NE(HELPER_SCRIPT.find("-lt 120 ]"), std::string::npos);
    EXPECT_NE(HELPER_SCRIPT.find("'/usr/bin/open' \"$target\""), std::string::npos);
    // rfind with position 0 can match only at the start, so this checks that the text begins with
    // the bash line.
    EXPECT_EQ(HELPER_SCRIPT.rfind("#!/bin/bash\n", 0), 0u);
    EXPECT_NE(HELPER_SCRIPT.find("\nset -u\n"), std::string::npos);
}
