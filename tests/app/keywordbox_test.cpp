// The keyword box on the real window with the shell's handlers: faces, Enter, the edit menu
// and its commands, the text-changed event and keywordEdited.
#include <QMimeData>
#include <QTreeWidget>

#include "app/keywordbox.h"
#include "app/qt/keywordedit.h"
#include "apptest.h"

namespace {

using apptest::q;
using core::Control;
using core::MenuItem;

// The box shows this text in grey whenever it is unfocused and holds no typed text;
// PlaceholderAndTypingFaces also types this exact string to show that it is then treated as the
// placeholder.
const QString kPlaceholder = QString::fromUtf8("在这里输入你想输入的内容然后进行搜索");

// Fixture over WindowTest that finds the keyword box and the list by their object names and counts
// every keywordTextChanged event raised during a test.
class KeywordBoxTest : public apptest::WindowTest {
protected:
    void SetUp() override
    {
        apptest::WindowTest::SetUp();
        box = child<app::KeywordEdit>("编辑框1");
        list = child<QTreeWidget>("超级列表框1");
        // Count the text-changed events while the real handler still runs.
        auto handler = window->events.keywordTextChanged;
        // The shell's handler is copied into the lambda before the member is replaced; calling
        // window->events.keywordTextChanged from inside the wrapper would call the wrapper itself.
        window->events.keywordTextChanged = [this, handler] {
            ++textChangedEvents;
            handler();
        };
    }

    // The tests compare the Active-group Text colour: (128, 128, 128) for the placeholder face and
    // (0, 0, 0) for typed text.
    QColor colour() const { return box->palette().color(QPalette::Active, QPalette::Text); }
    void clickIntoBox() { QTest::mouseClick(box, Qt::LeftButton); }
    // A click at (300, 300) in the list's viewport moves the focus off the box without touching
    // it, so the box's focus-out handling runs.
    void leaveBox() { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(300, 300)); }

    // Right-button release on the box; `act` runs on the menu that opens.
    void rightClickBox(std::function<void(QMenu*)> act)
    {
        // The poll starts before the click because the menu's exec blocks until it closes; the
        // timer then fires inside that nested event loop and runs `act` there.
        apptest::whenPopupOpens(std::move(act));
        QTest::mouseClick(box, Qt::RightButton, {}, QPoint(50, 12));
    }
    void choose(const char* caption)
    {
        // Clicking the item closes the menu, so choose returns only after the command has run and
        // the tests can check the box right away.
        rightClickBox([caption](QMenu* menu) { ASSERT_TRUE(apptest::clickMenuItem(menu, q(caption))); });
    }
    void setBoxText(const char* utf8, int selectFrom, int selectLength)
    {
        // Focusing first lets the focus-in handling, which empties a box showing the placeholder,
        // happen before the text is written, so the text and selection survive.
        box->setFocus();
        box->setText(q(utf8));
        // setSelection takes a start and a length: ("hello world", 6, 5) selects "world".
        box->setSelection(selectFrom, selectLength);
    }

    app::KeywordEdit* box = nullptr;
    QTreeWidget* list = nullptr;
    // Reset by each test just before the step it measures.
    int textChangedEvents = 0;
};

TEST_F(KeywordBoxTest, PlaceholderAndTypingFaces)
{
    EXPECT_EQ(box->text(), kPlaceholder);
    EXPECT_EQ(colour(), QColor(128, 128, 128));

    clickIntoBox();
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(box->text(), q(""));
    EXPECT_EQ(colour(), QColor(0, 0, 0));

    leaveBox();
    EXPECT_EQ(box->text(), kPlaceholder);
    EXPECT_EQ(colour(), QColor(128, 128, 128));

    // Text typed in the box stays, black, when the box is left.
    clickIntoBox();
    // After this commit the box holds typed text, so leaving it must keep the text rather than
    // bring back the placeholder.
    apptest::typeText(box, q("磁力 abc"));
    leaveBox();
    EXPECT_EQ(box->text(), q("磁力 abc"));
    EXPECT_EQ(colour(), QColor(0, 0, 0));

    // Spaces only are text too.
    clickIntoBox();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Space);
    leaveBox();
    EXPECT_EQ(box->text(), q(" "));

    // Typed exactly the placeholder: removed on coming back as if it were the placeholder.
    clickIntoBox();
    box->selectAll();
    apptest::typeText(box, kPlaceholder);
    leaveBox();
    clickIntoBox();
    EXPECT_EQ(box->text(), q(""));
}

// Enter starts a search exactly like the button; with the box empty, startSearch answers
// with its refusal, which shows that it ran.
TEST_F(KeywordBoxTest, EnterWithAnyModifiersStartsASearch)
{
    // Records each (key, shift) pair the box passes to keywordKeyDown, in order, while the shell's
    // handler still runs.
    std::vector<std::pair<int, int>> downs;
    auto handler = window->events.keywordKeyDown;
    window->events.keywordKeyDown = [&](int key, int shift) {
        if (key < 16 || key > 18) // the modifier keys' own key-downs
            downs.emplace_back(key, shift);
        handler(key, shift);
    };
    clickIntoBox();
    ASSERT_EQ(box->text(), q(""));
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        std::pair<int, int> expected;
        int searches;
    };
    // Return and keypad Enter both arrive as key 13; the shift value is 1 for Ctrl, 2 for Shift
    // and 4 for Alt. An auto-repeated press raises a second key-down and a second search, so "held
    // Enter" expects two of each, and a letter expects no search.
    const Case cases[] = {
        {"Enter", Qt::Key_Return, {}, false, {13, 0}, 1},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, false, {13, 0}, 1},
        {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, false, {13, 1}, 1},
        {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier, false, {13, 2}, 1},
        {"Alt+Enter", Qt::Key_Return, Qt::AltModifier, false, {13, 4}, 1},
        {"held Enter", Qt::Key_Return, {}, true, {13, 0}, 2},
        {"letter", Qt::Key_A, {}, false, {65, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->clear();
        downs.clear();
        // A fresh answerer per case clicks OK on each refusal box so the blocking exec returns,
        // and its texts count the searches of this case only.
        apptest::MessageBoxAnswerer answerer;
        QTest::sendKeyEvent(QTest::KeyAction::Press, box, c.key, QChar(), c.modifiers);
        if (c.autoRepeat) {
            // The repeat is built by hand as a QKeyEvent with its autorepeat flag set and is sent
            // between the press and the release.
            QKeyEvent repeat(QEvent::KeyPress, c.key, c.modifiers, QString(), true);
            QApplication::sendEvent(box, &repeat);
        }
        QTest::sendKeyEvent(QTest::KeyAction::Release, box, c.key, QChar(), c.modifiers);
        // One copy of the expected pair per key-down: two for the held key, one otherwise.
        EXPECT_EQ(downs, (std::vector<std::pair<int, int>>(c.autoRepeat ? 2 : 1, c.expected)));
        EXPECT_EQ(answerer.texts, QStringList(c.searches, q("请输入搜索内容在进行搜索")));
    }
    // Enter does not move the focus (no search here: the window's own handling only).
    window->events.keywordKeyDown = nullptr;
    // The message boxes of the loop took the activation, so the window is made active again before
    // the focus is checked.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), box);
}

TEST_F(KeywordBoxTest, RightButtonReleaseShowsEditMenuNeverTheBuiltInOne)
{
    setBoxText("abc", 0, 0);
    // A press alone, given 20 ms, must open no menu; only the release below opens one.
    QTest::mousePress(box, Qt::RightButton, {}, QPoint(20, 12));
    QTest::qWait(20);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no menu on the press";

    QStringList captions;
    // Collects each caption without the text after a tab, skipping separators, then closes the
    // menu so the release call returns.
    apptest::whenPopupOpens([&](QMenu* menu) {
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                captions << a->text().section(QLatin1Char('\t'), 0, 0);
        menu->close();
    });
    QTest::mouseRelease(box, Qt::RightButton, {}, QPoint(20, 12));
    EXPECT_EQ(captions,
        QStringList({q("撤销(&U)"), q("剪切(&T)"), q("复制(&C)"), q("粘贴(&P)"), q("删除(&L)"), q("全选(&A)")}));
    EXPECT_EQ(box->text(), q("abc")) << "the menu's focus change is not a focus change of the box";
}

TEST_F(KeywordBoxTest, EditMenuEnabledStatesFollowSelectionAndClipboard)
{
    struct Case {
        const char* name;
        int selectLength;
        bool clipboardText;
        // Maps each caption to its enabled state: Undo and Select All stay enabled in every case,
        // Paste follows clipboard text, and Cut, Copy and Delete follow the selection.
        std::map<QString, bool> expected;
    };
    const Case cases[] = {
        {"no selection, no clipboard text", 0, false,
            {{q("剪切(&T)"), false}, {q("复制(&C)"), false}, {q("删除(&L)"), false}, {q("粘贴(&P)"), false},
                {q("撤销(&U)"), true}, {q("全选(&A)"), true}}},
        {"selection and clipboard text", 2, true,
            {{q("剪切(&T)"), true}, {q("复制(&C)"), true}, {q("删除(&L)"), true}, {q("粘贴(&P)"), true},
                {q("撤销(&U)"), true}, {q("全选(&A)"), true}}},
        {"selection, no clipboard text", 1, false,
            {{q("剪切(&T)"), true}, {q("复制(&C)"), true}, {q("删除(&L)"), true}, {q("粘贴(&P)"), false},
                {q("撤销(&U)"), true}, {q("全选(&A)"), true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing each round means only cases with clipboardText have anything to paste.
        QGuiApplication::clipboard()->clear();
        if (c.clipboardText)
            QGuiApplication::clipboard()->setText(q("clip"));
        setBoxText("abcdef", 1, c.selectLength);
        std::map<QString, bool> seen;
        rightClickBox([&](QMenu* menu) {
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    seen[a->text().section(QLatin1Char('\t'), 0, 0)] = a->isEnabled();
            menu->close();
        });
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(KeywordBoxTest, EditCommandsEditTheBox)
{
    QGuiApplication::clipboard()->clear();
    // With "world" selected, Cut leaves "hello " and puts "world" on the clipboard; Paste then
    // restores the full text and Undo takes back only the paste.
    setBoxText("hello world", 6, 5);
    choose("剪切(&T)");
    EXPECT_EQ(box->text(), q("hello "));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), q("world"));

    choose("粘贴(&P)");
    EXPECT_EQ(box->text(), q("hello world"));

    choose("撤销(&U)");
    EXPECT_EQ(box->text(), q("hello "));

    choose("全选(&A)");
    EXPECT_EQ(box->selectedText(), q("hello "));

    // Copying the first five characters leaves the box text as it was.
    box->setSelection(0, 5);
    choose("复制(&C)");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), q("hello"));
    EXPECT_EQ(box->text(), q("hello "));
}

TEST_F(KeywordBoxTest, DeleteKeepsTheClipboardText)
{
    QGuiApplication::clipboard()->setText(q("保留"));
    // Selecting from 2 with length 2 removes the last two of the four characters; the clipboard
    // text set above must remain.
    setBoxText("删除这里", 2, 2);
    choose("删除(&L)");
    EXPECT_EQ(box->text(), q("删除"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), q("保留"));

    // No text before: afterwards an empty text, and the other content is gone.
    auto* image = new QMimeData;
    image->setData(q("image/png"), QByteArray("\x89PNG", 4));
    // setMimeData hands the object to the clipboard, which owns it from then on, so the test never
    // deletes it.
    QGuiApplication::clipboard()->setMimeData(image);
    setBoxText("abc", 0, 1);
    choose("删除(&L)");
    EXPECT_EQ(box->text(), q("bc"));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(data->hasText());
    EXPECT_EQ(data->text(), q(""));
    EXPECT_FALSE(data->hasFormat(q("image/png")));
}

TEST_F(KeywordBoxTest, SetControlTextRaisesExactlyOneEvent)
{
    struct Case {
        const char* name;
        const char* text;
    };
    // The same text and the empty text each come twice, so the event must be raised even when the
    // text does not change.
    const Case cases[] = {{"new text", "abc"}, {"same text", "abc"}, {"empty", ""}, {"empty again", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        textChangedEvents = 0;
        window->setControlText(Control::KeywordBox, web::cp936(c.text));
        EXPECT_EQ(textChangedEvents, 1);
        EXPECT_EQ(box->text(), q(c.text));
    }
    // Typing and edit commands raise it once per change.
    box->setFocus();
    textChangedEvents = 0;
    QTest::keyClick(box, Qt::Key_X);
    QTest::keyClick(box, Qt::Key_Y);
    EXPECT_EQ(textChangedEvents, 2);
    box->selectAll();
    textChangedEvents = 0;
    // With the whole text selected, the Cut message changes the text once and so raises exactly
    // one event.
    window->sendToKeywordBox(core::EditMessage::Cut, 0, 0);
    EXPECT_EQ(textChangedEvents, 1);
}

TEST_F(KeywordBoxTest, KeywordEditedFollowsTheLastKeyword)
{
    state.lastKeyword = "abc";
    window->setControlText(Control::KeywordBox, "abc");
    EXPECT_EQ(state.keywordEdited, 0);
    box->setFocus();
    // end(false) moves the cursor to the end without selecting, so the D makes "abcd" and the box
    // no longer equals lastKeyword.
    box->end(false);
    QTest::keyClick(box, Qt::Key_D);
    EXPECT_EQ(state.keywordEdited, 1);
    // Undo is enabled in the pop-up that follows the change.
    bool undoEnabled = false;
    rightClickBox([&](QMenu* menu) {
        // The first action is the Undo item, as the caption order checked in
        // RightButtonReleaseShowsEditMenuNeverTheBuiltInOne shows.
        undoEnabled = menu->actions().front()->isEnabled();
        menu->close();
    });
    EXPECT_TRUE(undoEnabled);
    QTest::keyClick(box, Qt::Key_Backspace);
    // Backspace restores "abc", equal to lastKeyword again, so the flag returns to 0.
    EXPECT_EQ(state.keywordEdited, 0);
    // Starting a search changes lastKeyword, not the flag.
    state.lastKeyword = "other";
    EXPECT_EQ(state.keywordEdited, 0);
}

// Without the focus the box keeps its selection but does not show it; with the focus back
// the selection is there and shown again.
TEST_F(KeywordBoxTest, SelectionIsHiddenNotRemovedWhileUnfocused)
{
    // How the unfocused box looks with nothing selected, in black and in red.
    setBoxText("abcdef", 0, 0);
    leaveBox();
    // Reference images of the unfocused box with nothing selected, in black and then in red, for
    // comparing against the box with a hidden selection.
    const QImage plainBlack = box->grab().toImage();
    window->setTextColour(Control::KeywordBox, core::Rgb{200, 0, 0});
    const QImage plainRed = box->grab().toImage();
    window->setTextColour(Control::KeywordBox, core::Rgb{0, 0, 0});

    setBoxText("abcdef", 1, 3);
    leaveBox();
    ASSERT_FALSE(box->hasFocus());
    EXPECT_EQ(box->selectedText(), q("bcd"));
    EXPECT_EQ(window->selectedText(Control::KeywordBox), "bcd");
    // Matching the unselected image shows that the kept selection draws nothing while the box is
    // unfocused.
    EXPECT_EQ(box->grab().toImage(), plainBlack);
    // A colour written while unfocused colours the hidden selection as well.
    window->setTextColour(Control::KeywordBox, core::Rgb{200, 0, 0});
    EXPECT_EQ(box->grab().toImage(), plainRed);
    window->setTextColour(Control::KeywordBox, core::Rgb{0, 0, 0});

    box->setFocus();
    EXPECT_EQ(box->selectedText(), q("bcd"));
    const QImage shown = box->grab().toImage();
    box->deselect();
    // The image changes once the selection is removed, which proves the focused box draws its
    // selection again.
    EXPECT_NE(shown, box->grab().toImage());
}

} // namespace
