// The keyword box of the real Win32 window with the shell's handlers: faces, Enter, the edit
// menu and its commands, the text-changed event and keywordEdited.
#include "wintest.h"

#include <map>

#include "app/keywordbox.h"

namespace {

using app::win32::fromUtf8;
using core::Control;
using wintest::Button;
using wintest::utf8;

// The grey text the box shows while it is empty and unfocused. Text typed equal to it is treated
// the same way on the next focus.
const std::wstring kPlaceholder = fromUtf8("在这里输入你想输入的内容然后进行搜索");

// A null text empties the clipboard and leaves no text on it. The size + 1 copies the terminating
// NUL, and after SetClipboardData the system owns the memory.
void putClipboardText(const std::wstring* text)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    if (text) {
        HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (text->size() + 1) * sizeof(wchar_t));
        memcpy(GlobalLock(data), text->c_str(), (text->size() + 1) * sizeof(wchar_t));
        GlobalUnlock(data);
        SetClipboardData(CF_UNICODETEXT, data);
    }
    CloseClipboard();
}

std::wstring clipboardUnits()
{
    std::wstring text;
    if (!OpenClipboard(nullptr))
        return L"<closed>";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t*>(GlobalLock(data));
        GlobalUnlock(data);
    } else {
        text = L"<none>";
    }
    CloseClipboard();
    return text;
}

class Win32KeywordBoxTest : public wintest::WindowTest {
protected:
    void SetUp() override
    {
        wintest::WindowTest::SetUp();
        box = window->keywordBox().hwnd;
        list = window->resultList().hwnd;
        // Count the text-changed events while the real handler still runs.
        auto handler = window->events.keywordTextChanged;
        window->events.keywordTextChanged = [this, handler] {
            ++textChangedEvents;
            handler();
        };
    }

    std::wstring text() const { return wintest::windowText(box); }
    void clickIntoBox() { click(box, {50, 12}); }
    // A click deep inside the result list takes the focus away from the box.
    void leaveBox() { click(list, {300, 300}); }
    // Focus first, then text, then a selection given in UTF-16 positions, with from and to as
    // EM_SETSEL takes them.
    void setBoxText(const char* utf8Text, int selectFrom, int selectTo)
    {
        SetFocus(box);
        SetWindowTextW(box, fromUtf8(utf8Text).c_str());
        SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(selectFrom), selectTo);
    }
    // Right-button release on the box; `act` runs on the menu that opens.
    void rightClickBox(std::function<void(HWND)> act)
    {
        // The watcher for a menu window (class #32768) is set up before the click and lives until
        // this function returns, so it catches the menu the release opens.
        wintest::WhenOpens menu(L"#32768", std::move(act));
        click(box, {50, 12}, Button::Right);
    }
    void choose(wchar_t letter)
    {
        // Picks a menu item by its access-key letter.
        rightClickBox([letter](HWND menu) { wintest::menuKey(menu, letter); });
    }
    std::map<std::string, bool> menuStates()
    {
        std::map<std::string, bool> seen;
        // Captions are cut at the tab that precedes any shortcut text, and separators are skipped.
        rightClickBox([&](HWND menu) {
            for (const auto& item : wintest::readMenu(menu))
                if (item.text != L"-")
                    seen[utf8(item.text.substr(0, item.text.find(L'\t')))] = item.enabled;
            wintest::dismissMenu(menu);
        });
        return seen;
    }

    HWND box = nullptr;
    HWND list = nullptr;
    int textChangedEvents = 0;
};

TEST_F(Win32KeywordBoxTest, PlaceholderAndTypingFaces)
{
    EXPECT_EQ(text(), kPlaceholder);
    EXPECT_EQ(window->keywordColour(), RGB(128, 128, 128));

    clickIntoBox();
    EXPECT_EQ(GetFocus(), box);
    EXPECT_EQ(text(), L"");
    EXPECT_EQ(window->keywordColour(), RGB(0, 0, 0));

    leaveBox();
    EXPECT_EQ(text(), kPlaceholder);
    EXPECT_EQ(window->keywordColour(), RGB(128, 128, 128));

    // Text typed in the box stays, black, when the box is left.
    clickIntoBox();
    wintest::typeText(fromUtf8("磁力 abc"));
    pumpFor(30);
    leaveBox();
    EXPECT_EQ(utf8(text()), "磁力 abc");
    EXPECT_EQ(window->keywordColour(), RGB(0, 0, 0));

    // Spaces only are text too.
    clickIntoBox();
    SendMessageW(box, EM_SETSEL, 0, -1);
    wintest::pressKey(VK_SPACE);
    pumpFor(30);
    leaveBox();
    EXPECT_EQ(text(), L" ");

    // Typed exactly the placeholder: removed on coming back as if it were the placeholder.
    clickIntoBox();
    SendMessageW(box, EM_SETSEL, 0, -1);
    wintest::typeText(kPlaceholder);
    pumpFor(30);
    leaveBox();
    clickIntoBox();
    EXPECT_EQ(text(), L"");
}

// Enter starts a search exactly like the button; with the box empty, startSearch answers
// with its refusal, which shows that it ran.
TEST_F(Win32KeywordBoxTest, EnterWithAnyModifiersStartsASearch)
{
    std::vector<std::pair<int, int>> downs;
    bool searching = true;
    auto handler = window->events.keywordKeyDown;
    // Codes 16 to 18 are the Shift, Ctrl and Alt key-downs themselves and are not recorded. The
    // shift value is 1 for Ctrl, 2 for Shift and 4 for Alt, so Alt+Enter records {13, 4}.
    window->events.keywordKeyDown = [&](int key, int shift) {
        if (key < 16 || key > 18) // the modifier keys' own key-downs
            downs.emplace_back(key, shift);
        if (searching)
            handler(key, shift);
    };
    clickIntoBox();
    ASSERT_EQ(text(), L"");
    struct Case {
        const char* name;
        WORD key;
        std::vector<WORD> modifiers;
        int repeats;
        DWORD flags;
        std::pair<int, int> expected;
        int searches;
    };
    const Case cases[] = {
        {"Enter", VK_RETURN, {}, 0, 0, {13, 0}, 1},
        {"keypad Enter", VK_RETURN, {}, 0, KEYEVENTF_EXTENDEDKEY, {13, 0}, 1},
        {"Ctrl+Enter", VK_RETURN, {VK_CONTROL}, 0, 0, {13, 1}, 1},
        {"Shift+Enter", VK_RETURN, {VK_SHIFT}, 0, 0, {13, 2}, 1},
        {"Alt+Enter", VK_RETURN, {VK_MENU}, 0, 0, {13, 4}, 1},
        // Held down: one key-down per repeat (without the search, whose refusal box would
        // take the repeated key).
        {"held Enter", VK_RETURN, {}, 1, 0, {13, 0}, -1},
        {"letter", 'A', {}, 0, 0, {65, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFocus(box);
        SetWindowTextW(box, L"");
        downs.clear();
        // searches = -1 (held Enter) records key-downs without calling the real handler and
        // expects no refusal boxes. repeats = 1 then expects two identical key-downs.
        searching = c.searches >= 0;
        std::vector<std::wstring> refusals;
        {
            wintest::MessageBoxAnswerer answerer;
            wintest::pressKey(c.key, c.modifiers, c.repeats, c.flags);
            // Waits until the answerer has seen as many boxes as searches (none for -1 or 0), then
            // pumps another 100 ms so any extra box would also be counted.
            pumpUntil([&] { return answerer.texts().size() >= static_cast<size_t>(std::max(c.searches, 0)); }, 5000);
            pumpFor(100);
            refusals = answerer.texts();
        }
        EXPECT_EQ(downs, (std::vector<std::pair<int, int>>(static_cast<size_t>(c.repeats + 1), c.expected)));
        EXPECT_EQ(refusals, std::vector<std::wstring>(std::max(c.searches, 0), fromUtf8("请输入搜索内容在进行搜索")));
    }
    // Enter does not move the focus and types nothing (no search: the window's own handling).
    window->events.keywordKeyDown = nullptr;
    SetFocus(box);
    SetWindowTextW(box, L"");
    // Without Shift, the 'A' key types a lowercase "a"; the Enter that follows must add nothing.
    wintest::pressKey('A');
    wintest::pressKey(VK_RETURN);
    pumpFor(50);
    EXPECT_EQ(GetFocus(), box);
    EXPECT_EQ(text(), L"a");
}

TEST_F(Win32KeywordBoxTest, RightButtonReleaseShowsEditMenuNeverTheBuiltInOne)
{
    setBoxText("abc", 0, 0);
    wintest::moveMouse(box, {20, 12});
    // Only the press is sent here; no menu may open until the release.
    wintest::mouseButton(Button::Right, false);
    pumpFor(50);
    EXPECT_EQ(wintest::WhenOpens::find(L"#32768", GetCurrentThreadId()), nullptr) << "no menu on the press";

    std::vector<std::string> captions;
    {
        wintest::WhenOpens menu(L"#32768", [&](HWND found) {
            for (const auto& item : wintest::readMenu(found))
                if (item.text != L"-")
                    captions.push_back(utf8(item.text.substr(0, item.text.find(L'\t'))));
            wintest::dismissMenu(found);
        });
        // The release shows exactly the six edit items, in order.
        wintest::mouseButton(Button::Right, true);
        pumpFor(100);
    }
    EXPECT_EQ(
        captions, (std::vector<std::string>{"撤销(&U)", "剪切(&T)", "复制(&C)", "粘贴(&P)", "删除(&L)", "全选(&A)"}));
    EXPECT_EQ(text(), L"abc") << "the menu takes no focus from the box";
    EXPECT_EQ(GetFocus(), box);
    // The keyboard's menu key does not bring up the box's own menu either.
    wintest::pressKey(VK_APPS);
    pumpFor(50);
    EXPECT_EQ(wintest::WhenOpens::find(L"#32768", GetCurrentThreadId()), nullptr);
}

TEST_F(Win32KeywordBoxTest, EditMenuEnabledStatesFollowSelectionAndClipboard)
{
    struct Case {
        const char* name;
        int selectLength;
        bool clipboardText;
        std::map<std::string, bool> expected;
    };
    // In these cases, cut, copy and delete follow the selection, paste follows whether the
    // clipboard holds text, and undo and select-all stay enabled.
    const Case cases[] = {
        {"no selection, no clipboard text", 0, false,
            {{"剪切(&T)", false}, {"复制(&C)", false}, {"删除(&L)", false}, {"粘贴(&P)", false}, {"撤销(&U)", true},
                {"全选(&A)", true}}},
        {"selection and clipboard text", 2, true,
            {{"剪切(&T)", true}, {"复制(&C)", true}, {"删除(&L)", true}, {"粘贴(&P)", true}, {"撤销(&U)", true},
                {"全选(&A)", true}}},
        {"selection, no clipboard text", 1, false,
            {{"剪切(&T)", true}, {"复制(&C)", true}, {"删除(&L)", true}, {"粘贴(&P)", false}, {"撤销(&U)", true},
                {"全选(&A)", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring clip = L"clip";
        putClipboardText(c.clipboardText ? &clip : nullptr);
        // Selects selectLength characters starting after the first one.
        setBoxText("abcdef", 1, 1 + c.selectLength);
        EXPECT_EQ(menuStates(), c.expected);
    }
}

TEST_F(Win32KeywordBoxTest, EditCommandsEditTheBox)
{
    putClipboardText(nullptr);
    // "world" occupies positions 6 to 11. Cutting it leaves "hello " and puts "world" on the
    // clipboard, undo restores the text, and pasting "hello" at position 11 appends it.
    setBoxText("hello world", 6, 11);
    choose(L't');
    EXPECT_EQ(text(), L"hello ");
    EXPECT_EQ(clipboardUnits(), L"world");

    choose(L'u');
    EXPECT_EQ(text(), L"hello world");

    choose(L'a');
    EXPECT_EQ(utf8(window->keywordBox().selectedText()), "hello world");

    SendMessageW(box, EM_SETSEL, 0, 5);
    choose(L'c');
    EXPECT_EQ(clipboardUnits(), L"hello");
    EXPECT_EQ(text(), L"hello world");

    SendMessageW(box, EM_SETSEL, 11, 11);
    choose(L'p');
    EXPECT_EQ(text(), L"hello worldhello");
}

TEST_F(Win32KeywordBoxTest, DeleteKeepsTheClipboardText)
{
    const std::wstring kept = fromUtf8("保留");
    putClipboardText(&kept);
    // Positions 2 to 4 cover the last two characters of a four-character text, leaving "删除"; the
    // clipboard text set above must survive.
    setBoxText("删除这里", 2, 4);
    choose(L'l');
    EXPECT_EQ(utf8(text()), "删除");
    EXPECT_EQ(clipboardUnits(), kept);

    // No text before: afterwards an empty text, and the other content is gone.
    const UINT png = RegisterClipboardFormatW(L"PNG");
    // Fills the clipboard with a registered format only, with no text, to check what delete leaves
    // behind.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL image = GlobalAlloc(GMEM_MOVEABLE, 4);
    memcpy(GlobalLock(image), "\x89PNG", 4);
    GlobalUnlock(image);
    SetClipboardData(png, image);
    CloseClipboard();
    setBoxText("abc", 0, 1);
    choose(L'l');
    EXPECT_EQ(text(), L"bc");
    // After the delete, the clipboard holds an empty text and the other format is gone.
    EXPECT_EQ(clipboardUnits(), L"");
    EXPECT_FALSE(IsClipboardFormatAvailable(png));
}

TEST_F(Win32KeywordBoxTest, SetControlTextRaisesExactlyOneEvent)
{
    struct Case {
        const char* name;
        const char* text;
    };
    // Every call raises one event, even when the text equals the current one or is empty twice in
    // a row.
    const Case cases[] = {{"new text", "abc"}, {"same text", "abc"}, {"empty", ""}, {"empty again", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        textChangedEvents = 0;
        window->setControlText(Control::KeywordBox, web::cp936(c.text));
        EXPECT_EQ(textChangedEvents, 1);
        EXPECT_EQ(utf8(text()), c.text);
    }
    // Typing and edit commands raise it once per change.
    SetFocus(box);
    textChangedEvents = 0;
    wintest::pressKey('X');
    wintest::pressKey('Y');
    pumpFor(50);
    // Two key presses give two events, one per change.
    EXPECT_EQ(textChangedEvents, 2);
    SendMessageW(box, EM_SETSEL, 0, -1);
    textChangedEvents = 0;
    // A cut sent straight to the box also raises exactly one event.
    window->sendToKeywordBox(core::EditMessage::Cut, 0, 0);
    EXPECT_EQ(textChangedEvents, 1);
}

TEST_F(Win32KeywordBoxTest, KeywordEditedFollowsTheLastKeyword)
{
    state.lastKeyword = "abc";
    // Setting the text equal to lastKeyword leaves keywordEdited at 0.
    window->setControlText(Control::KeywordBox, "abc");
    EXPECT_EQ(state.keywordEdited, 0);
    SetFocus(box);
    SendMessageW(box, EM_SETSEL, 3, 3);
    // Typing at the end makes "abcd", which differs from lastKeyword, so keywordEdited becomes 1;
    // Backspace brings back "abc" and 0.
    wintest::pressKey('D');
    pumpFor(30);
    EXPECT_EQ(state.keywordEdited, 1);
    // Undo is enabled in the pop-up that follows the change.
    EXPECT_TRUE(menuStates()["撤销(&U)"]);
    wintest::pressKey(VK_BACK);
    pumpFor(30);
    EXPECT_EQ(state.keywordEdited, 0);
}

} // namespace
