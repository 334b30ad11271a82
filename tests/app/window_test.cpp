// The real main window: layout, keys, list, menus, message boxes and clipboard operations.
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/qt/hyperlinklabel.h"
#include "app/qt/keywordedit.h"
#include "apptest.h"
#include "core/rundirectory.h"

namespace {

using apptest::q;
using core::Control;
using core::MenuItem;

// Adds nothing to apptest::WindowTest; the tests below use its window, its child lookup by object
// name, its state and the list of addresses it records as opened.
class MainWindowTest : public apptest::WindowTest { };

// One expected control. A null text skips the text check, an invalid colour skips the colour
// check, and an empty alignment skips the alignment check. This lets the list row and the button
// leave out what their classes do not carry.
struct ControlRow {
    const char* name;
    const char* qtClass;
    QRect geometry;
    const char* text;
    // Compared with whether the widget's focus policy includes Qt::TabFocus. Only the list and the
    // button are true, which is the two-stop cycle TabMovesBetweenListAndButtonOnly relies on.
    bool tabStop;
    // Palette role whose Active-group colour must equal colour; the list and the edit use Text,
    // the button ButtonText, the labels WindowText.
    QPalette::ColorRole textRole;
    QColor colour;
    Qt::Alignment alignment;
};

// In creation order.
const ControlRow kLayout[] = {
    {"透明标签3", "QLabel", {496, 528, 176, 24}, "正在检查更新....", false, QPalette::WindowText, QColor(0, 0, 0),
        Qt::AlignCenter},
    {"透明标签2", "QLabel", {8, 528, 336, 24}, "我已经准备好了,输入内容我就开始为您查找", false, QPalette::WindowText,
        QColor(96, 96, 96), Qt::AlignCenter},
    {"透明标签1", "QLabel", {0, 32, 778, 36}, "", false, QPalette::WindowText, QColor(0, 0, 0),
        Qt::AlignLeft | Qt::AlignVCenter},
    {"超级链接框1", "app::HyperlinkLabel", {704, 528, 56, 24}, "检查更新", false, QPalette::WindowText,
        QColor(0, 0, 255), Qt::AlignCenter},
    {"超级列表框1", "QTreeWidget", {0, 40, 792, 488}, nullptr, true, QPalette::Text, QColor(0, 0, 0), {}},
    {"按钮1", "QPushButton", {696, 8, 88, 24}, "强力搜索", true, QPalette::ButtonText, QColor(), {}},
    {"编辑框1", "app::KeywordEdit", {4, 8, 688, 24}, "在这里输入你想输入的内容然后进行搜索", false, QPalette::Text,
        QColor(128, 128, 128), Qt::AlignLeft | Qt::AlignVCenter},
};

// Tries QLabel, then QLineEdit, then QPushButton, and returns the text of the first class that
// matches. A widget of any other class gives an empty string, which is why the list's row has no
// text to check.
QString textOf(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* button = qobject_cast<QPushButton*>(w))
        return button->text();
    return {};
}

// Same casting order as textOf, but only labels and line edits have an alignment to report.
// Anything else gives an empty alignment.
Qt::Alignment alignmentOf(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->alignment();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->alignment();
    return {};
}

// Collects the window's direct widget children that are not windows themselves, in children()
// order, and compares each with the table row at the same index.
TEST_F(MainWindowTest, ControlsMatchTheLayoutTable)
{
    QList<QWidget*> created;
    for (QObject* o : window->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            created.push_back(w);
    // ASSERT rather than EXPECT: with a different count the loop would index past the end of
    // created.
    ASSERT_EQ(created.size(), static_cast<qsizetype>(std::size(kLayout)));
    for (size_t i = 0; i < std::size(kLayout); ++i) {
        const ControlRow& row = kLayout[i];
        SCOPED_TRACE(row.name);
        QWidget* w = created[static_cast<qsizetype>(i)];
        // A name mismatch at index i means the controls were created in a different order, even if
        // every control exists.
        EXPECT_EQ(w->objectName(), q(row.name)) << "creation order";
        EXPECT_STREQ(w->metaObject()->className(), row.qtClass);
        EXPECT_EQ(w->geometry(), row.geometry);
        if (row.text) {
            EXPECT_EQ(textOf(w), q(row.text));
        }
        EXPECT_EQ(bool(w->focusPolicy() & Qt::TabFocus), row.tabStop);
        if (row.colour.isValid()) {
            // Reads the Active group, so the result does not depend on whether the test window
            // currently has focus.
            EXPECT_EQ(w->palette().color(QPalette::Active, row.textRole), row.colour);
        }
        if (row.alignment) {
            EXPECT_EQ(alignmentOf(w), row.alignment);
        }
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->isEnabled());
    }
}

TEST_F(MainWindowTest, WindowIsFixedCentredAndTitled)
{
    EXPECT_EQ(window->windowTitle(), q("Magrove ------需要安装迅雷"));
    EXPECT_EQ(window->size(), QSize(792, 552));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    const QPoint screenCentre = window->screen()->availableGeometry().center();
    // Allows a small offset for the frame and rounding. For example, a centre 8 pixels right and 8
    // pixels down sums to 16 and still passes.
    EXPECT_LE((window->frameGeometry().center() - screenCentre).manhattanLength(), 16);
}

TEST_F(MainWindowTest, EscNeverClosesTheWindow)
{
    // The edit is not a tab stop, but setFocus still gives it focus, so Esc is tried from each of
    // the three widgets that can hold focus.
    for (const char* name : {"编辑框1", "超级列表框1", "按钮1"}) {
        SCOPED_TRACE(name);
        QWidget* w = child<QWidget>(name);
        w->setFocus();
        // After every key the window must still be shown; a dialog-style Esc-to-close would hide
        // it.
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(MainWindowTest, TabMovesBetweenListAndButtonOnly)
{
    auto* list = child<QTreeWidget>("超级列表框1");
    auto* button = child<QPushButton>("按钮1");
    list->setFocus();
    // Keys go to whatever widget has focus at that moment, because each Tab moves focus. With only
    // two tab stops, Tab from the list reaches the button and wraps back, and Backtab from the
    // list also lands on the button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), list);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), button);
}

TEST_F(MainWindowTest, ListColumnsRowsAndSelection)
{
    auto* list = child<QTreeWidget>("超级列表框1");
    const char* titles[] = {"名称", "文件大小", "下载量", "收录时间"};
    const int widths[] = {460, 100, 80, 120};
    const Qt::Alignment aligns[] = {
        Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter, Qt::AlignCenter, Qt::AlignCenter};
    ASSERT_EQ(list->columnCount(), 4);
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(list->headerItem()->text(c), q(titles[c]));
        EXPECT_EQ(list->header()->sectionSize(c), widths[c]);
        EXPECT_EQ(Qt::Alignment(list->headerItem()->textAlignment(c)), aligns[c]);
    }
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);

    EXPECT_EQ(window->selectedRow(), -1);
    // clearRows must drop the earlier row, so the next appendRow starts again at index 0.
    window->appendRow("old");
    window->clearRows();
    // appendRow returns the new row's index, in insertion order.
    EXPECT_EQ(window->appendRow("b"), 0);
    EXPECT_EQ(window->appendRow("a"), 1);
    EXPECT_EQ(window->appendRow("c"), 2);
    EXPECT_EQ(window->selectedRow(), -1);
    // A 5000-character cell checks that setCell stores long text without cutting it.
    const std::string longText(5000, 'x');
    window->setCell(1, 2, longText);
    // Row 7 does not exist and the list has only columns 0 to 3, so both writes must be ignored
    // without error. Reads of missing or negative rows return an empty string.
    window->setCell(7, 1, "nowhere");
    window->setCell(0, 4, "nowhere");
    EXPECT_EQ(window->cellText(1, 2), longText);
    EXPECT_EQ(window->cellText(7, 1), "");
    EXPECT_EQ(window->cellText(-1, 0), "");
    EXPECT_EQ(window->rowCount(), 3);
    // A cell written by setCell takes the centred alignment of its column; column 2 is centred per
    // the header table above.
    EXPECT_EQ(list->topLevelItem(1)->textAlignment(2), int(Qt::AlignCenter));

    // A header click changes nothing: the list is never sorted.
    QHeaderView* header = list->header();
    // Clicks 20 pixels into the name header, half-way down. If the list sorted, row 0 would become
    // "a".
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 20, header->height() / 2));
    EXPECT_EQ(window->cellText(0, 0), "b");
    EXPECT_EQ(window->cellText(1, 0), "a");

    // A click anywhere in a row selects the whole row, and the selection survives losing focus.
    const QRect cell = list->visualItemRect(list->topLevelItem(2));
    // With the widths above the name column ends at 460 and the next ends at 560, so x 600 lies in
    // the third column. This shows that a click outside the name column still selects the row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(600, cell.center().y()));
    EXPECT_EQ(window->selectedRow(), 2);
    child<QPushButton>("按钮1")->setFocus();
    EXPECT_EQ(window->selectedRow(), 2);
    // An inactive highlight equal to the active one keeps the selected row looking the same after
    // focus moves to the button.
    EXPECT_EQ(list->palette().color(QPalette::Inactive, QPalette::Highlight),
        list->palette().color(QPalette::Active, QPalette::Highlight));
}

TEST_F(MainWindowTest, ListEventsReachTheirHandlers)
{
    int activated = 0;
    std::vector<int32_t> selectedAtRightClick;
    window->events.rowActivated = [&] { ++activated; };
    // Records the selected row at the moment the handler runs, to show the press has already moved
    // the selection.
    window->events.listRightClick = [&] { selectedAtRightClick.push_back(window->selectedRow()); };
    window->appendRow("first");
    window->appendRow("second");
    auto* list = child<QTreeWidget>("超级列表框1");
    const QPoint second = list->visualItemRect(list->topLevelItem(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
    // The single click before the double-click must not count, so exactly one activation comes
    // from the pair.
    EXPECT_EQ(activated, 1);
    // The right click's press selects the row before the handler runs; the release calls it.
    const QPoint first = list->visualItemRect(list->topLevelItem(0)).center();
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, first);
    // The press alone must not call the handler.
    EXPECT_TRUE(selectedAtRightClick.empty());
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, first);
    EXPECT_EQ(selectedAtRightClick, (std::vector<int32_t>{0}));
}

// The list handles a right click before the row menu's handler: a release over empty space
// has unselected the row by then, so no menu opens for a row that is no longer selected.
TEST_F(MainWindowTest, RightClickOnEmptyListSpaceOpensNoMenuForAStaleRow)
{
    window->appendRow("first");
    window->appendRow("second");
    auto* list = child<QTreeWidget>("超级列表框1");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(1)).center());
    ASSERT_EQ(window->selectedRow(), 1);

    // Closes (and notes) any menu that opens while this test runs.
    bool menuOpened = false;
    // The menu would block in its own event loop, so this timer keeps firing inside that loop and
    // closes any popup it finds; otherwise an opened menu would hang the test.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            menuOpened = true;
            popup->close();
        }
    });
    closer.start(5);
    // At y 400 the click is well below the two rows near the top of the viewport, so it lands on
    // empty list space.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, QPoint(10, 400));
    // The click on empty space must clear the selection, not leave row 1 selected.
    EXPECT_EQ(window->selectedRow(), -1);
    EXPECT_FALSE(menuOpened);
}

TEST_F(MainWindowTest, LabelsAndLinkTakeNewTexts)
{
    // The later, shorter text must fully replace the 200-character one.
    window->setControlText(Control::StatusLabel, std::string(200, 'w'));
    window->setControlText(Control::StatusLabel, "short");
    // setControlText takes cp936-encoded text; the checks below show the labels display it
    // decoded.
    window->setControlText(Control::UpdateLabel, web::cp936("有新版本"));
    window->setControlText(Control::UpdateLink, web::cp936("前往下载"));
    EXPECT_EQ(child<QLabel>("透明标签2")->text(), q("short"));
    EXPECT_EQ(child<QLabel>("透明标签3")->text(), q("有新版本"));
    EXPECT_EQ(window->controlText(Control::UpdateLink), web::cp936("前往下载"));
    // Operations on controls they do not apply to do nothing.
    window->setControlText(Control::SearchButton, "x");
    EXPECT_EQ(child<QPushButton>("按钮1")->text(), q("强力搜索"));
    EXPECT_EQ(window->controlText(Control::StatusLabel), "");

    window->setEnabled(Control::SearchButton, false);
    EXPECT_FALSE(child<QPushButton>("按钮1")->isEnabled());
    window->setEnabled(Control::SearchButton, true);
    EXPECT_TRUE(child<QPushButton>("按钮1")->isEnabled());

    // The address must reach the recorded opened list unchanged, port and query included.
    window->openAddress("http://127.0.0.1:8080/download?a=1");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), q("http://127.0.0.1:8080/download?a=1"));
}

// Records the text a label has each time it is painted.
class PaintedTexts : public QObject {
public:
    // Installs itself as the label's event filter as soon as it is built, so paints from then on
    // are recorded.
    explicit PaintedTexts(QLabel* label) : label_(label) { label->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only Paint events of the watched label are recorded. Returning false lets the label
        // still paint normally.
        if (watched == label_ && event->type() == QEvent::Paint)
            texts.push_back(label_->text());
        return false;
    }
    // Texts in paint order; the last entry is what the most recent paint showed.
    QStringList texts;

private:
    QLabel* label_;
};

// Painting waits while workers write, but what the window thread writes and then processes
// the pending events for is painted by that pass, however recently a worker wrote.
TEST_F(MainWindowTest, WindowThreadTextIsPaintedRightAfterAWorkerWrote)
{
    auto* status = child<QLabel>("透明标签2");
    PaintedTexts painted(status);
    std::atomic<bool> wrote{false};
    core::Worker worker;
    // Runs on the worker's own thread; the stop token is not used.
    worker.start([&](std::stop_token) {
        window->setControlText(Control::StatusLabel, "worker");
        wrote = true;
    });
    // Keeps the window thread's event loop turning until the worker's write has finished, so the
    // test continues only after it.
    while (!wrote.load())
        QCoreApplication::processEvents();
    // After a worker's write, updates on the window are disabled, which is what holds painting.
    ASSERT_FALSE(window->updatesEnabled()) << "the worker's write holds painting";

    // Drops paints from before, so only paints after the window thread's own write are checked.
    painted.texts.clear();
    const web::AnsiText stopping = web::cp936("正在终止上次搜索线程");
    window->setControlText(Control::StatusLabel, stopping);
    // Despite updates being held, this pass must paint, and the last text painted must be the
    // window thread's text, not "worker".
    window->processPendingEvents();
    ASSERT_FALSE(painted.texts.isEmpty());
    EXPECT_EQ(painted.texts.back(), q("正在终止上次搜索线程"));
}

TEST_F(MainWindowTest, LinkHoverColourCursorAndRelease)
{
    auto* link = child<app::HyperlinkLabel>("超级链接框1");
    std::vector<std::array<int, 3>> releases;
    // The handler receives the release position in link coordinates and a bitmask of held keys.
    window->events.updateLinkReleased = [&](int x, int y, int keys) { releases.push_back({x, y, keys}); };
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    // Local, scene and global positions for the enter event; the global one is mapped from the
    // link so the position is consistent.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), link->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(link, &enter);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(51, 153, 255));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));

    // The Ctrl+left click must reach the handler with key mask 1; the right click that follows
    // must not reach it at all.
    QTest::mouseClick(link, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 12));
    QTest::mouseClick(link, Qt::RightButton, {}, QPoint(10, 12));
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0], (std::array<int, 3>{10, 12, 1}));
}

// The link holds the mouse from a press on itself: only a release over it that ends such a
// press reaches its handler.
TEST_F(MainWindowTest, LinkActsOnlyOnReleaseOverItselfAfterPressOnItself)
{
    auto* link = child<app::HyperlinkLabel>("超级链接框1");
    const QPoint inside(10, 12);
    // x -30 lies to the left of the link, outside it.
    const QPoint outside(-30, 12);
    const auto releaseAt = [link](QPoint at) {
        // Delivered to the link as the platform delivers a release it owes the link.
        QMouseEvent release(QEvent::MouseButtonRelease, at, link->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(link, &release);
    };
    struct Case {
        const char* name;
        std::function<void()> gesture;
        // How many times the handler must run for this gesture.
        size_t handled;
    };
    const Case cases[] = {
        {"press elsewhere, release over the link",
            [&] {
                // At (400, 540) the press falls between the status label (ending at x 344) and the
                // update label (starting at x 496), on bare window area.
                QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(400, 540));
                releaseAt(inside);
            },
            0},
        {"press on the link, release outside it",
            [&] {
                QTest::mousePress(link, Qt::LeftButton, {}, inside);
                releaseAt(outside);
            },
            0},
        {"right press on the link, left release over it",
            [&] {
                QTest::mousePress(link, Qt::RightButton, {}, inside);
                releaseAt(inside);
            },
            0},
        {"press and release on the link", [&] { QTest::mouseClick(link, Qt::LeftButton, {}, inside); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t handled = 0;
        // A fresh counter per case, so one case's calls cannot leak into the next.
        window->events.updateLinkReleased = [&](int, int, int) { ++handled; };
        c.gesture();
        EXPECT_EQ(handled, c.handled);
        // Whatever the gesture left pressed is let go before the next one.
        QTest::mouseRelease(window.get(), Qt::RightButton, {}, QPoint(400, 540));
    }
}

TEST_F(MainWindowTest, PopupMenuShowsDefinitionAndRunsChosenItemAfterClosing)
{
    std::vector<MenuItem> chosen;
    // Starts true, so the check at the end fails unless the handler actually ran with no popup
    // open.
    bool menuOpenDuringHandler = true;
    window->events.menuItemChosen = [&](MenuItem item) {
        chosen.push_back(item);
        menuOpenDuringHandler = QApplication::activePopupWidget() != nullptr;
    };
    // Disabled before the first pop-up, to show the greyed state reaches the menu and persists
    // into the next one.
    window->setMenuItemEnabled(MenuItem::Copy, false);
    // Puts the cursor at a known point inside the window, so the menu position can be checked
    // against it.
    QCursor::setPos(window->mapToGlobal(QPoint(100, 100)));

    QStringList texts;
    QPoint shownAt;
    bool copyEnabled = true;
    apptest::whenPopupOpens([&](QMenu* menu) {
        shownAt = menu->pos();
        for (QAction* a : menu->actions()) {
            // Separators are recorded as "-" so they show up in the expected list.
            texts << (a->isSeparator() ? q("-") : a->text());
            if (a->text().startsWith(q("复制")))
                copyEnabled = a->isEnabled();
        }
        apptest::clickMenuItem(menu, q("复制(&C)")); // greyed: nothing happens
        apptest::clickMenuItem(menu, q("全选(&A)"));
    });
    window->popupMenu(core::Menu::Api);
    EXPECT_EQ(texts,
        QStringList({q("撤销(&U)\tCtrl+Z"), q("-"), q("剪切(&T)\tCtrl+X"), q("复制(&C)\tCtrl+C"), q("粘贴(&P)\tCtrl+V"),
            q("删除(&L)\tDel"), q("-"), q("全选(&A)\tCtrl+A")}));
    EXPECT_FALSE(copyEnabled);
    // The menu opens 3 pixels right of and 3 pixels below the cursor.
    EXPECT_EQ(shownAt, QCursor::pos() + QPoint(3, 3));
    // Only Select All is reported; the click on the greyed Copy item produces nothing.
    EXPECT_EQ(chosen, std::vector<MenuItem>{MenuItem::SelectAll});
    // The handler runs after the menu has closed, not while it is still showing.
    EXPECT_FALSE(menuOpenDuringHandler);

    // Dismissed: nothing runs. The disabled state persists into the next pop-up.
    apptest::whenPopupOpens([&](QMenu* menu) {
        for (QAction* a : menu->actions())
            if (a->text().startsWith(q("复制")))
                copyEnabled = a->isEnabled();
        // Esc dismisses the menu without choosing anything, so the chosen list keeps its single
        // entry.
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    window->popupMenu(core::Menu::Api);
    EXPECT_FALSE(copyEnabled);
    EXPECT_EQ(chosen.size(), 1u);

    apptest::whenPopupOpens([&](QMenu* menu) {
        texts.clear();
        for (QAction* a : menu->actions())
            texts << a->text();
        apptest::clickMenuItem(menu, q("下载"));
    });
    // The operation menu has a single item, which maps to MenuItem::Download.
    window->popupMenu(core::Menu::Operation);
    EXPECT_EQ(texts, QStringList{q("下载")});
    EXPECT_EQ(chosen.back(), MenuItem::Download);
}

TEST_F(MainWindowTest, MessageBoxNumbersItsButtons)
{
    struct Case {
        const char* name;
        int32_t style;
        std::function<void(QMessageBox*)> answer;
        int32_t expected;
    };
    // Builds an answer that clicks the given standard button of the box.
    const auto press = [](QMessageBox::StandardButton b) { return [b](QMessageBox* box) { box->button(b)->click(); }; };
    const auto escape = [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); };
    // From these cases, the low bits 0, 1 and 4 choose OK, OK/Cancel and Yes/No, and 0x40 adds the
    // information icon; 65 is 64 plus 1. Esc answers OK when OK is the only button and Cancel when
    // there is one.
    const Case cases[] = {
        {"ok only, OK", 64, press(QMessageBox::Ok), core::kIdOk},
        {"ok only, Esc", 64, escape, core::kIdOk},
        {"ok/cancel, OK", 65, press(QMessageBox::Ok), core::kIdOk},
        {"ok/cancel, Cancel", 65, press(QMessageBox::Cancel), core::kIdCancel},
        {"ok/cancel, Esc", 65, escape, core::kIdCancel},
        {"yes/no, Yes", 4, press(QMessageBox::Yes), core::kIdYes},
        {"yes/no, No", 4, press(QMessageBox::No), core::kIdNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString caption;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        apptest::whenMessageBoxOpens([&](QMessageBox* box) {
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            c.answer(box);
        });
        // The text is passed with "\r\n", and the box must show a plain "\n" line break; caption
        // and text are both decoded from cp936.
        EXPECT_EQ(window->messageBox(web::cp936("第一行\r\n第二行"), c.style, web::cp936("提示")), c.expected);
        EXPECT_EQ(caption, q("提示"));
        EXPECT_EQ(text, q("第一行\n第二行"));
        // The icon is checked only when bit 0x40 is set, that is for styles 64 and 65.
        if (c.style & 0x40) {
            EXPECT_EQ(icon, QMessageBox::Information);
        }
    }
}

TEST_F(MainWindowTest, ClipboardInText)
{
    // An empty clipboard reports no text and reads as an empty string.
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(window->clipboardHasText());
    EXPECT_EQ(window->clipboardText(), "");
    // Round trip: cp936 in and cp936 out, while the system clipboard holds the decoded Unicode
    // text.
    window->setClipboardText(web::cp936("中文 text"));
    EXPECT_TRUE(window->clipboardHasText());
    EXPECT_EQ(window->clipboardText(), web::cp936("中文 text"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), q("中文 text"));

    // Non-text content is replaced; an empty text still counts as text.
    auto* image = new QMimeData;
    // A few bytes under an image type only; the clipboard then holds no text format.
    image->setData(q("image/png"), QByteArray("\x89PNG", 4));
    QGuiApplication::clipboard()->setMimeData(image);
    EXPECT_FALSE(window->clipboardHasText());
    // Writing even an empty text replaces the image: text is reported, and the image format is
    // gone.
    window->setClipboardText("");
    EXPECT_TRUE(window->clipboardHasText());
    EXPECT_EQ(window->clipboardText(), "");
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(q("image/png")));
}

} // namespace

namespace {

// A run directory of its own for one test, holding a foreign file in place of the download
// library, so the hand-off answers with its message box: that shows it ran.
struct ForeignLibraryRunDirectory {
    // Clears anything left from an earlier run with the same path, then creates the directory,
    // writes the foreign file and points the run directory at it.
    ForeignLibraryRunDirectory()
    {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Plain text in place of a library, so loading it fails.
        std::ofstream(dir / "xldl.dll", std::ios::binary) << "not a library";
        core::setRunDirectoryForTests(dir.native());
    }
    // Restores the run directory with an empty path, then deletes the temporary directory.
    ~ForeignLibraryRunDirectory()
    {
        core::setRunDirectoryForTests({});
        std::filesystem::remove_all(dir);
    }
    // The process id in the name keeps test processes that run at the same time from sharing one
    // directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("magrove-handoff-" + std::to_string(::getpid()));
};

// The list's two ways to the download client reach the hand-off.
TEST_F(MainWindowTest, DoubleClickAndDownloadItemHandTheRowOver)
{
    ForeignLibraryRunDirectory runDirectory;
    // One link for the single row; its content is not examined here, only that the hand-off runs
    // for the row.
    state.thunderLinks = {"thunder://QUFtYWduZXQ6P3h0PXVybjpidGloOjAxMjNaWg=="};
    window->appendRow("row");
    auto* list = child<QTreeWidget>("超级列表框1");
    // Makes row 0 current before any mouse input, so both paths act on that row.
    list->setCurrentItem(list->topLevelItem(0));
    const QPoint onRow = list->visualItemRect(list->topLevelItem(0)).center();

    // Records the text of every message box that opens while it exists.
    apptest::MessageBoxAnswerer answerer;
    // A double-click is a click and a second press within the interval.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onRow);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onRow);
    // Waits up to five seconds, because the message box may appear only after further event
    // processing; the double-click accounts for the first box.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.texts.size() == 1; }, 5000));

    // The right click on the row opens the operation menu, and its download item is chosen.
    apptest::whenPopupOpens([](QMenu* menu) { apptest::clickMenuItem(menu, q("下载")); });
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, onRow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.texts.size() == 2; }, 5000));
    // Both boxes report that the download component could not load, which shows each path reached
    // the hand-off.
    for (const QString& text : answerer.texts)
        EXPECT_TRUE(text.startsWith(q("无法加载下载组件"))) << text.toStdString();
}

} // namespace
