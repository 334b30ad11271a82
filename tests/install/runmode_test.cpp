// The run mode in-process: which folders count as installed, where an installed copy keeps
// the first-run marker, and what it does without a home.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <unistd.h>

#include "app/startup.h"
#include "core/rundirectory.h"
#include "core/runmode.h"
#include "support/recordingwindow.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using core::RunMode;

// Sets (or unsets, with nullopt) an environment variable for the life of the object.
class ScopedEnv {
public:
    // Copies the old value into old_ before overwriting it, because the string getenv returns may
    // be overwritten by a later setenv. An absent variable leaves old_ empty, so the destructor
    // unsets it again instead of setting it to an empty string.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        // nullopt unsets the variable. Any string is set with overwrite, including an empty one,
        // which is how the empty XDG_CONFIG_HOME case gets a variable that is present but empty.
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the object; every caller here passes a
    // string literal.
    const char* name_;
    std::optional<std::string> old_;
};

class RunModeTest : public ::testing::Test {
protected:
    // Run mode and run directory are process-wide, so each test puts back WritableCopy and an
    // empty run directory; without this, a test that sets Installed would leak into the next test
    // in the same binary.
    void TearDown() override
    {
        core::setRunModeForTests(RunMode::WritableCopy);
        core::setRunDirectoryForTests({});
    }
    // Creates every missing folder on the path under the temporary folder and returns the path, so
    // decideRunMode is given directories that really exist.
    fs::path folder(const std::string& relative)
    {
        const fs::path path = dir.path() / relative;
        fs::create_directories(path);
        return path;
    }
    testing_support::TempDir dir;
};

TEST_F(RunModeTest, InstallFolderUnderAnyPrefixIsInstalledEvenWhenWritable)
{
    struct Case {
        const char* folder;
        RunMode mode;
    };
    // Only a folder whose path ends exactly in lib/magrove counts as installed, whatever comes
    // before it. lib/magrove2, mylib/magrove and the subfolder lib/magrove/bin all stay
    // WritableCopy. Every folder here is writable by the test, so writability cannot be what
    // decides.
    const Case cases[] = {
        {"usr/lib/magrove", RunMode::Installed},
        {"home/user/.local/lib/magrove", RunMode::Installed},
        {"build/dev/src/app/qt", RunMode::WritableCopy},
        {"mylib/magrove", RunMode::WritableCopy},
        {"lib/magrove/bin", RunMode::WritableCopy},
        {"lib/magrove2", RunMode::WritableCopy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(core::decideRunMode(folder(c.folder).string()), c.mode);
    }
}

TEST_F(RunModeTest, ConfigurationFolderFollowsXdgThenHomeThenPasswordDatabase)
{
    // The effective user's entry in the password database gives the expected folder when HOME is
    // unset or relative.
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    const std::string fromDatabase = std::string(entry->pw_dir) + "/.config/magrove";
    struct Case {
        const char* name;
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::string folder;
    };
    // Precedence, case by case: an absolute XDG_CONFIG_HOME wins. A relative or empty one falls
    // through to HOME plus .config. A missing or relative HOME falls through to the database. A
    // HOME of "/" yields "/.config/magrove" and not "//.config/magrove".
    const Case cases[] = {
        {"XDG_CONFIG_HOME", "/x/config", "/h", "/x/config/magrove"},
        {"relative XDG_CONFIG_HOME is ignored", "x/config", "/h", "/h/.config/magrove"},
        {"empty XDG_CONFIG_HOME is ignored", "", "/h", "/h/.config/magrove"},
        {"HOME", std::nullopt, "/h", "/h/.config/magrove"},
        {"no HOME", std::nullopt, std::nullopt, fromDatabase},
        {"relative HOME", std::nullopt, "h", fromDatabase},
        {"HOME is the root", std::nullopt, "/", "/.config/magrove"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both variables are set for this case only and restored when the iteration ends, so one
        // case cannot affect the next.
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(core::userConfigFolder(), c.folder);
    }
}

// Installed: the marker is read and written in the configuration folder only, whose
// missing folders are made private; nothing appears beside the program.
TEST_F(RunModeTest, InstalledCopyKeepsTheMarkerInTheConfigurationFolder)
{
    const fs::path program = folder("usr/lib/magrove");
    const fs::path config = dir.path() / "home" / ".config" / "magrove";
    core::setRunDirectoryForTests(program.string());
    // The configuration folder given here replaces the one worked out from the environment, so the
    // real home is never touched.
    core::setRunModeForTests(RunMode::Installed, config.string());
    // If the installed copy read the marker beside the program, the notice would be skipped and
    // first would record no message box.
    std::ofstream(program / "cls.cls") << "Yes"; // beside the program: not the user's marker

    testing_support::RecordingWindow first;
    EXPECT_TRUE(app::showFirstRunNotice(first));
    EXPECT_EQ(first.messageBoxes.size(), 1u);
    std::ifstream written(config / "cls.cls");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "Yes");
    // Home, .config and magrove did not exist beforehand; each must be created with mode 0700
    // exactly.
    for (const fs::path& made : {config.parent_path().parent_path(), config.parent_path(), config})
        EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all) << made;
    // The planted cls.cls is the only entry, so nothing was written beside the program.
    EXPECT_EQ(std::distance(fs::directory_iterator(program), {}), 1);

    testing_support::RecordingWindow second;
    EXPECT_TRUE(app::showFirstRunNotice(second));
    EXPECT_EQ(second.messageBoxes.size(), 0u);
}

// No home to be found: the notice comes every time and nothing is written anywhere.
TEST_F(RunModeTest, InstalledCopyWithoutAHomeShowsTheNoticeEachTime)
{
    const fs::path program = folder("usr/lib/magrove");
    core::setRunDirectoryForTests(program.string());
    // An empty configuration folder stands for a home that could not be found.
    core::setRunModeForTests(RunMode::Installed, "");
    for (int start = 0; start < 2; ++start) {
        testing_support::RecordingWindow window;
        EXPECT_TRUE(app::showFirstRunNotice(window));
        EXPECT_EQ(window.messageBoxes.size(), 1u);
    }
    EXPECT_TRUE(fs::is_empty(program));
}

} // namespace
