#include "core/rundirectory.h"
#include "download/handoff.h"
#include "download/thunderlibrary.h"
#include "download/thunderlibraryresource.h"
#include "support/recordingwindow.h"
#include "support/unprivileged.h"
#include "testsupport.h"
#include "web/ansitext.h"
#include "web/encoding.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using download_test::readFile;
using download_test::thunderLink;
using download_test::writeFile;

using Call = std::array<std::u16string, 5>;

// A run directory, a window with result rows and the program state that goes with them.
class HandOff : public ::testing::Test {
protected:
    fs::path libraryPath() const { return runDir_.path() / "xldl.dll"; }

    // Row and link are appended together so that row i always pairs with thunderLinks[i]; the
    // other three columns are filler.
    void addRow(const web::AnsiText& name, const web::AnsiText& link)
    {
        window_.rows.push_back({name, "1 GB", "3", "2024-01-01"});
        state_.thunderLinks.push_back(link);
    }

    // copy_file with default options fails on an existing target, so this must run before the
    // first hand-off writes the built library there.
    void placeRecorder() { fs::copy_file(MAGROVE_RECORDER_PATH, libraryPath()); }

    // As the window calls it: the library's folder is the program's run directory.
    void SetUp() override { core::setRunDirectoryForTests(runDir_.path().string()); }
    // The two-argument form takes the folder from the run directory set in SetUp; other tests pass
    // a folder of their own as the third argument.
    void handToThunder() { download::handToThunder(state_, window_); }

    // The calls the recording library received, in order.
    std::vector<Call> recordedCalls() const
    {
        // Each call is five strings, each a 32-bit unit count followed by that many UTF-16 units.
        // An empty string therefore takes 4 bytes, and "ab" takes 4 + 4 = 8.
        const std::string bytes = readFile(runDir_.path() / "xldl-calls");
        std::vector<Call> calls;
        std::size_t at = 0;
        while (at < bytes.size()) {
            Call call;
            for (std::u16string& text : call) {
                uint32_t count = 0;
                // memcpy reads the count from a byte offset that need not be aligned for uint32_t,
                // since an odd unit count leaves the next count at an offset of 2 mod 4.
                std::memcpy(&count, bytes.data() + at, sizeof count);
                at += sizeof count;
                text.resize(count);
                std::memcpy(text.data(), bytes.data() + at, count * sizeof(char16_t));
                at += count * sizeof(char16_t);
            }
            calls.push_back(call);
        }
        return calls;
    }

    download_test::TempDir runDir_;
    testing_support::RecordingWindow window_;
    core::AppState state_;
};

TEST_F(HandOff, FirstHandOffWritesTheBuiltLibraryByteForByte)
{
    // A bare "thunder" is not a thunder link, so nothing is started. The first hand-off still
    // writes the library, because the folder starts empty.
    addRow("name", "thunder"); // the real library starts nothing for this link
    window_.selected = 0;
    handToThunder();

    const std::string built = readFile(MAGROVE_XLDL_PATH);
    ASSERT_FALSE(built.empty());
    // The bytes the program carries must equal the library file produced by the build.
    EXPECT_EQ(download::thunderLibraryBytes(), built);
    EXPECT_EQ(readFile(libraryPath()), built);
    // symlink_status checks the entry itself, so a symlink would fail. The mode must be exactly
    // 0700.
    EXPECT_EQ(fs::symlink_status(libraryPath()).permissions(), fs::perms::owner_all) << "for this user only";
    EXPECT_TRUE(window_.messageBoxes.empty());
    // A program in the root folder still gives an absolute path (dlopen needs one).
    EXPECT_EQ(download::thunderLibraryPath(""), fs::path("/xldl.dll"));
    // Nothing but the library is left behind (no temporary file).
    EXPECT_EQ(std::distance(fs::directory_iterator(runDir_.path()), fs::directory_iterator()), 1);
}

// Whatever sits at the path is kept as it is; what cannot be loaded gets one message box.
TEST_F(HandOff, ExistingFileIsNeverRewritten)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> place;
        bool loads;
    };
    // Each case leaves something at the library path before the hand-off. A dangling symlink
    // counts as present even though its target is missing.
    const std::vector<Case> cases = {
        {"foreign file", [](const fs::path& p) { writeFile(p, "MZ\x90 not a library"); }, false},
        {"empty file", [](const fs::path& p) { writeFile(p, ""); }, false},
        {"dangling link", [](const fs::path& p) { fs::create_symlink(p.string() + ".gone", p); }, false},
        {"another library", [](const fs::path& p) { fs::copy_file(MAGROVE_RECORDER_PATH, p); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        download_test::TempDir runDir;
        testing_support::RecordingWindow window;
        core::AppState state;
        window.rows.push_back({"name", "", "", ""});
        state.thunderLinks.push_back("thunder://x");
        window.selected = 0;
        const fs::path library = runDir.path() / "xldl.dll";
        c.place(library);
        // Contents and entry type are taken first so that the hand-off can be shown to have
        // changed neither.
        const std::string before = readFile(library);
        const auto type = fs::symlink_status(library).type();

        // The explicit folder replaces the fixture's run directory, so each case works in a fresh
        // folder.
        download::handToThunder(state, window, runDir.path());

        EXPECT_EQ(fs::symlink_status(library).type(), type);
        EXPECT_EQ(readFile(library), before);
        EXPECT_EQ(fs::exists(runDir.path() / "xldl-calls"), c.loads);
        if (c.loads) {
            EXPECT_TRUE(window.messageBoxes.empty());
            continue;
        }
        ASSERT_EQ(window.messageBoxes.size(), 1u);
        EXPECT_EQ(window.messageBoxes[0].style, 64);
        EXPECT_EQ(window.messageBoxes[0].caption, web::cp936("提示"));
        // findText gives -1 when absent; the message must contain the library path in code page
        // 936.
        EXPECT_NE(web::findText(window.messageBoxes[0].text, web::cp936(library.string())), -1)
            << "the message names the file";
    }
}

// A library file others could have planted or changed is refused with the same message box
// as one that does not load; in a folder only this user can write, a library loads.
TEST_F(HandOff, LibraryOthersCouldHavePlantedIsRefused)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder, const fs::path& library)> place;
        bool loads;
    };
    const auto copy = [](const fs::path& library, fs::perms mode) {
        fs::copy_file(MAGROVE_RECORDER_PATH, library);
        fs::permissions(library, mode);
    };
    const fs::perms userOnly = fs::perms::owner_all;
    // Writes by anyone else besides the owner refuse the file, while read and execute for others
    // are allowed. A symlink is refused even when it points to a good copy.
    std::vector<Case> cases = {
        {"own file in an own folder", [&](const fs::path&, const fs::path& l) { copy(l, userOnly); }, true},
        {"readable by all", [&](const fs::path&, const fs::path& l) { copy(l, fs::perms(0755)); }, true},
        {"symlink to a good copy",
            [&](const fs::path& f, const fs::path& l) {
                copy(f / "elsewhere.so", userOnly);
                fs::create_symlink(f / "elsewhere.so", l);
            },
            false},
        {"writable by the group", [&](const fs::path&, const fs::path& l) { copy(l, fs::perms(0775)); }, false},
        {"writable by others", [&](const fs::path&, const fs::path& l) { copy(l, fs::perms(0757)); }, false},
        {"folder writable by others",
            [&](const fs::path& f, const fs::path& l) {
                copy(l, userOnly);
                // The file itself is 0700, but a folder writable by everyone lets others replace
                // it, so it is refused.
                fs::permissions(f, fs::perms(0777));
            },
            false},
        {"folder writable by others with the sticky bit",
            [&](const fs::path& f, const fs::path& l) {
                copy(l, userOnly);
                // With the sticky bit, others cannot remove or rename a file they do not own, so
                // the same world-writable folder is accepted.
                fs::permissions(f, fs::perms(01777));
            },
            true},
        {"a pipe", [](const fs::path&, const fs::path& l) { ::mkfifo(l.c_str(), 0600); }, false},
    };
    // Only root can give a file to another user, so this case is added only for effective uid 0.
    if (::geteuid() == 0) {
        cases.push_back({"owned by another user",
            [&](const fs::path&, const fs::path& l) {
                copy(l, userOnly);
                // A failing ASSERT here returns from the lambda only, and the hand-off below still
                // runs.
                ASSERT_EQ(::chown(l.c_str(), testing_support::kNobody, testing_support::kNobody), 0);
            },
            false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        download_test::TempDir runDir;
        testing_support::RecordingWindow window;
        core::AppState state;
        window.rows.push_back({"name", "", "", ""});
        state.thunderLinks.push_back("thunder://x");
        window.selected = 0;
        c.place(runDir.path(), runDir.path() / "xldl.dll");

        download::handToThunder(state, window, runDir.path());

        EXPECT_EQ(fs::exists(runDir.path() / "xldl-calls"), c.loads);
        // Every refusal yields exactly one message box, with the same caption as for a file that
        // does not load.
        EXPECT_EQ(window.messageBoxes.size(), c.loads ? 0u : 1u);
        if (!window.messageBoxes.empty()) {
            EXPECT_EQ(window.messageBoxes[0].caption, web::cp936("提示"));
        }
    }
}

// Double-click and "下载" hand over the same row the same way; Chinese and long names
// arrive whole as UTF-16, and the optional strings arrive empty.
TEST_F(HandOff, ActivationAndMenuItemMakeTheSameCall)
{
    // Each piece is 9 units plus the digits of i. Over 400 pieces that is 3600 + 10·1 + 90·2 +
    // 300·3 = 4690 UTF-16 units, well above the 4000 checked below.
    std::string longName;
    for (int i = 0; i < 400; ++i)
        longName += "第" + std::to_string(i) + "集 高清【中字】";
    const std::vector<std::string> names = {"Ubuntu 24.04", "测试 名称【1080P】", longName};
    for (std::size_t i = 0; i < names.size(); ++i) {
        addRow(web::cp936(names[i]), thunderLink("magnet:?xt=urn:btih:" + std::to_string(i)));
    }
    placeRecorder();
    // One Download choice is queued for each showRowMenu call below, and choosing it runs the same
    // hand-off as activation.
    window_.onMenuItem = [this](core::MenuItem item) {
        if (item == core::MenuItem::Download)
            handToThunder();
    };
    window_.menuChoices = {core::MenuItem::Download, core::MenuItem::Download, core::MenuItem::Download};

    for (std::size_t i = 0; i < names.size(); ++i) {
        window_.selected = static_cast<int32_t>(i);
        // Activation goes first for each row, so calls[2i] comes from activation and calls[2i + 1]
        // from the menu.
        handToThunder(); // the row's activation
        download::showRowMenu(state_, window_);
    }

    const std::vector<Call> calls = recordedCalls();
    ASSERT_EQ(calls.size(), 2 * names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(i);
        const Call& byActivation = calls[2 * i];
        EXPECT_EQ(calls[2 * i + 1], byActivation);
        // The link is compared after the program's own conversion; the literals further down check
        // the conversion itself.
        EXPECT_EQ(byActivation[0], web::ansiToUtf16(state_.thunderLinks[i]));
        EXPECT_EQ(byActivation[1], web::ansiToUtf16(web::cp936(names[i])));
        EXPECT_EQ(byActivation[2], u"");
        EXPECT_EQ(byActivation[3], u"");
        EXPECT_EQ(byActivation[4], u"");
    }
    // Independently of the program's own conversion: the texts as UTF-16 literals.
    EXPECT_EQ(calls[2][1], u"测试 名称【1080P】");
    // calls[4] is the activation for the long name. Its head, 第0集 高清【中, is exactly 8 units.
    const std::u16string longTail = u"第399集 高清【中字】";
    ASSERT_GT(calls[4][1].size(), 4000u);
    EXPECT_EQ(calls[4][1].substr(calls[4][1].size() - longTail.size()), longTail);
    EXPECT_EQ(calls[4][1].substr(0, 8), u"第0集 高清【中");
    EXPECT_TRUE(window_.messageBoxes.empty());
}

// No row, or a row without its link, hands nothing over and writes nothing.
TEST_F(HandOff, ActivationWithoutARowAndItsLinkIsIgnored)
{
    struct Case {
        const char* name;
        int rows;
        int links;
        int32_t selected;
    };
    // Selecting -1 means no row. Row 2 of three has no third link. Index 0 of an empty list has no
    // row at all.
    const std::vector<Case> cases = {
        {"nothing selected", 2, 2, -1},
        {"row beyond the links", 3, 2, 2},
        {"list just cleared", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        download_test::TempDir runDir;
        testing_support::RecordingWindow window;
        core::AppState state;
        for (int i = 0; i < c.rows; ++i)
            window.rows.push_back({"n", "", "", ""});
        for (int i = 0; i < c.links; ++i)
            state.thunderLinks.push_back("thunder://x");
        window.selected = c.selected;

        download::handToThunder(state, window, runDir.path());

        // Not even the library is written, so the library is only prepared once a row and its link
        // have been found.
        EXPECT_TRUE(fs::is_empty(runDir.path()));
        EXPECT_TRUE(window.messageBoxes.empty());
    }
}

TEST_F(HandOff, RightClickShowsTheRowMenuOnlyWithASelectedRow)
{
    // selected is left at the window's initial value, and with that no popup appears.
    addRow("name", "thunder://x");
    download::showRowMenu(state_, window_);
    EXPECT_TRUE(window_.popups.empty());

    window_.selected = 0;
    download::showRowMenu(state_, window_);
    ASSERT_EQ(window_.popups.size(), 1u);
    EXPECT_EQ(window_.popups[0].menu, core::Menu::Operation);
}

// The real library from the program's copy, to a desktop handler registered for magnet
// links in a private XDG set-up. No X server is needed: xdg-open only looks at DISPLAY.
TEST_F(HandOff, RealLibraryGivesTheMagnetLinkToTheDesktopHandler)
{
    download_test::TempDir xdg;
    const fs::path record = xdg.path() / "handler-arguments";
    const fs::path handler = xdg.path() / "handler.sh";
    writeFile(handler, download_test::argumentRecorderScript(record), download_test::kExecutable);
    // A private XDG data and config tree that makes the recording script the default handler for
    // magnet links.
    fs::create_directories(xdg.path() / "data/applications");
    fs::create_directories(xdg.path() / "config");
    writeFile(xdg.path() / "data/applications/magrove-test-handler.desktop",
        "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + handler.string() +
            " %u\nMimeType=x-scheme-handler/magnet;\nNoDisplay=true\n");
    writeFile(xdg.path() / "config/mimeapps.list",
        "[Default Applications]\nx-scheme-handler/magnet=magrove-test-handler.desktop\n");

    using download_test::ScopedEnv;
    // The array's ScopedEnv objects restore the old values when the test ends.
    const ScopedEnv env[] = {
        {"XDG_DATA_HOME", (xdg.path() / "data").string()},
        {"XDG_CONFIG_HOME", (xdg.path() / "config").string()},
        {"DISPLAY", ":97"},
        {"HOME", xdg.path().string()},
        // A generic desktop, so xdg-open asks the handler list above and no session.
        {"XDG_CURRENT_DESKTOP", std::nullopt},
        {"DESKTOP_SESSION", std::nullopt},
        {"KDE_FULL_SESSION", std::nullopt},
        {"GNOME_DESKTOP_SESSION_ID", std::nullopt},
        {"MATE_DESKTOP_SESSION_ID", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
    };

    // The spaces, & and a port number must reach the handler unchanged, as one argument.
    const std::string magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=a b&tr=udp://t:1";
    addRow("just the word", "thunder");
    addRow("a magnet", thunderLink(magnet));
    window_.selected = 0;
    handToThunder(); // starts nothing
    window_.selected = 1;
    handToThunder();

    ASSERT_TRUE(download_test::waitForFile(record));
    // The record must be exactly one argument, the decoded magnet.
    EXPECT_EQ(readFile(record), std::string("1\0", 2) + magnet + '\0');
    EXPECT_TRUE(window_.messageBoxes.empty());
}

} // namespace
