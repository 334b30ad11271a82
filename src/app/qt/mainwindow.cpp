/*
 * Implements the Qt main window behind core::WindowOps: each operation is a lambda handed to
 * call_, which is built with a function that posts tasks to this window, and the window's controls
 * raise the WindowEvents slots. Tasks from other threads are queued in posted_ under postedMutex_
 * and signalled through an eventfd, whose QSocketNotifier drains the queue on the event loop.
 * While posted tasks run, painting is held off by disabling updates for kRepaintInterval, and any
 * write made directly on the window thread ends that hold early. Pop-up menus, message boxes, the
 * clipboard and opening addresses are handled here too.
 */
#include "app/qt/mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <limits>
#include <optional>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

#include "app/menus.h"
#include "app/qt/hyperlinklabel.h"
#include "app/qt/keywordedit.h"
#include "app/qt/qtext.h"
#include "ui_mainwindow.h"

namespace app {

namespace {

// Pixel widths of the list's four columns, left to right; they sum to 760, which fits inside the
// 792-pixel-wide window.
const int kColumnWidths[] = {460, 100, 80, 120};

// The list's cells take the alignment of their column.
void alignCells(QTreeWidgetItem* item)
{
    // The first column is left-aligned and the other three are centred.
    item->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 1; column < 4; ++column)
        item->setTextAlignment(column, Qt::AlignCenter);
}

} // namespace

// CustomizeWindowHint keeps only the listed title-bar parts, so the window has a system menu,
// minimise and close buttons, but no maximise button.
MainWindow::MainWindow()
    : QWidget(nullptr,
          Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::MainWindow>()),
      call_([this](std::function<void()> task) { post(std::move(task)); })
{
    ui_->setupUi(this);
    // Single-shot, so each hold ends with exactly one re-enabling of updates.
    repaintTimer_.setSingleShot(true);
    connect(&repaintTimer_, &QTimer::timeout, this, [this] { setUpdatesEnabled(true); });
    // EFD_NONBLOCK keeps the notifier's read from ever blocking. Each post adds 1 to the counter,
    // and one read returns the total and resets it to 0.
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    wakeNotifier_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, this);
    connect(wakeNotifier_, &QSocketNotifier::activated, this, [this] {
        // Three posts before the loop turns cost one wake-up: one read clears the count of 3, and
        // runPosted takes every queued task.
        eventfd_t count = 0;
        ::eventfd_read(wakeFd_, &count);
        runPosted();
    });
    keyword_ = ui_->编辑框1;
    // Hiding here stores the palette's real highlight colours in shownSelection_, which the first
    // focus in then restores.
    keyword_->hideSelection(true); // the box starts without the focus
    button_ = ui_->按钮1;
    list_ = ui_->超级列表框1;
    link_ = ui_->超级链接框1;
    status_ = ui_->透明标签2;
    update_ = ui_->透明标签3;
    // The fixed client size lets centreOnScreen estimate the outer frame before the window is
    // first shown.
    setFixedSize(792, 552);

    // Labels have no events of their own: clicks fall through to what lies beneath.
    for (QLabel* label : {ui_->透明标签1, ui_->透明标签2, ui_->透明标签3})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);

    QHeaderView* header = list_->header();
    header->setSectionsClickable(true); // header items are buttons that do nothing
    header->setSectionsMovable(false);
    header->setSortIndicatorShown(false);
    for (int column = 0; column < 4; ++column)
        header->resizeSection(column, kColumnWidths[column]);
    // The selection stays as visible when the list loses the focus.
    QPalette listPalette = list_->palette();
    // The Inactive group copies the Active highlight, so a selected row looks the same with or
    // without focus.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        listPalette.setColor(QPalette::Inactive, role, listPalette.color(QPalette::Active, role));
    list_->setPalette(listPalette);
    // PreventContextMenu guarantees the right-button press and release reach the list itself,
    // where the viewport filter can catch the release.
    list_->setContextMenuPolicy(Qt::PreventContextMenu);
    // Mouse events arrive at the viewport, not at the tree widget, so the filter is installed
    // there.
    list_->viewport()->installEventFilter(this);

    // Every edit-menu item and Download start enabled, so a menu shown before any
    // setMenuItemEnabled call has everything enabled.
    for (const auto& entry : kApiMenu)
        itemEnabled_[entry.item] = true;
    itemEnabled_[core::MenuItem::Download] = true;

    // openUrl is a replaceable member. By default it hands the address to the desktop's handler,
    // and openAddress calls it only while it is set.
    openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    // Each forwarding lambda reads the slot at the time of the event, so handlers connected after
    // construction still take effect, and an unset slot does nothing.
    connect(button_, &QPushButton::clicked, this, [this] {
        if (events.searchClicked)
            events.searchClicked();
    });
    connect(list_, &QTreeWidget::itemActivated, this, [this] {
        if (events.rowActivated)
            events.rowActivated();
    });
    keyword_->onGotFocus = [this] {
        if (events.keywordGotFocus)
            events.keywordGotFocus();
    };
    keyword_->onLostFocus = [this] {
        if (events.keywordLostFocus)
            events.keywordLostFocus();
    };
    keyword_->onKeyDown = [this](int key, int shift) {
        if (events.keywordKeyDown)
            events.keywordKeyDown(key, shift);
    };
    keyword_->onRightButtonUp = [this] {
        if (events.keywordRightButtonUp)
            events.keywordRightButtonUp();
    };
    keyword_->onTextChanged = [this] {
        if (events.keywordTextChanged)
            events.keywordTextChanged();
    };
    link_->onLeftButtonUp = [this](int x, int y, int keys) {
        if (events.updateLinkReleased)
            events.updateLinkReleased(x, y, keys);
    };
    // Called before the first show, so centreOnScreen uses its estimate of the frame.
    centreOnScreen();
}

MainWindow::~MainWindow()
{
    // QWidget's destructor still hides the controls and moves the focus; by then nothing of
    // this class may run.
    keyword_->onGotFocus = nullptr;
    keyword_->onLostFocus = nullptr;
    keyword_->onKeyDown = nullptr;
    keyword_->onRightButtonUp = nullptr;
    keyword_->onTextChanged = nullptr;
    link_->onLeftButtonUp = nullptr;
    // Disconnecting drops every connection between these controls and this window, so a signal
    // raised during destruction reaches no lambda that captures this.
    button_->disconnect(this);
    list_->disconnect(this);
    list_->viewport()->removeEventFilter(this);
    // Operations still waiting are dropped; their workers stop waiting.
    std::deque<std::function<void()>> dropped;
    // The notifier is deleted before the descriptor is closed, so it never watches a closed
    // descriptor.
    delete wakeNotifier_;
    wakeNotifier_ = nullptr;
    {
        std::lock_guard lock(postedMutex_);
        // Swapping under the lock leaves posted_ empty for anything that looks later. The tasks
        // themselves are destroyed only when dropped goes out of scope, after the lock is
        // released.
        dropped.swap(posted_);
        ::close(wakeFd_);
        wakeFd_ = -1;
    }
}

// Callable from any thread; tasks run in the order they were posted.
void MainWindow::post(std::function<void()> task)
{
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(task));
    // Under the lock, so the destructor cannot close the descriptor in between.
    ::eventfd_write(wakeFd_, 1);
}

void MainWindow::runPosted()
{
    // The hold starts before the first task, so everything the batch writes is painted together
    // later.
    holdRepaints();
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(postedMutex_);
            // The lock is held only while taking one task, so a running task can post more without
            // deadlock. Tasks added meanwhile run in this same loop.
            if (posted_.empty())
                return;
            task = std::move(posted_.front());
            posted_.pop_front();
        }
        // Saving and restoring the flag keeps it true for the outer task when a task re-enters
        // runPosted through a nested event loop.
        const bool outer = std::exchange(runningPosted_, true);
        task();
        runningPosted_ = outer;
    }
}

void MainWindow::holdRepaints()
{
    // A worker writes one step per event-loop turn; repainting the growing list on every turn
    // would cost more than the work itself, so the window paints at most every kRepaintInterval
    // while workers write. The widgets' state changes at once; only their painting waits.
    if (repaintTimer_.isActive())
        return;
    setUpdatesEnabled(false);
    repaintTimer_.start(kRepaintInterval);
}

void MainWindow::windowThreadWrites()
{
    // Only what workers write waits for the next paint; what the window thread writes is
    // painted on the next event pass, however recently a worker wrote.
    if (runningPosted_ || !repaintTimer_.isActive())
        return;
    repaintTimer_.stop();
    setUpdatesEnabled(true);
}

void MainWindow::centreOnScreen()
{
    // Falls back to the primary screen while the widget has none; with no screen at all, the
    // window stays where it is.
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!where)
        return;
    const QRect area = where->availableGeometry();
    // The frame is not known before the window is shown; the outer size is the client area
    // plus a 2-pixel border on each side and a 24-pixel caption.
    const QSize outer = isVisible() ? frameGeometry().size() : size() + QSize(4, 28);
    // On a 1920×1040 available area at (0, 0), the 792×552 client gives an outer size of 796×580,
    // so the window moves to (562, 230).
    move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The shell's closing handler runs first, and the close is then always accepted; the handler
    // cannot stop it.
    if (events.closing)
        events.closing();
    event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The row menu follows a right click released anywhere in the list, once the list has
    // handled the click itself (a release over empty space clears its selection), so the
    // handler never sees a row the click has just unselected.
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton && !listHandlingRelease_) {
        // The flag lets the re-sent release pass this filter and reach the list instead of being
        // caught again. Sending it synchronously lets the list update its selection before
        // listRightClick runs.
        listHandlingRelease_ = true;
        QCoreApplication::sendEvent(watched, event);
        listHandlingRelease_ = false;
        if (events.listRightClick)
            events.listRightClick();
        event->accept();
        // Returning true stops the original delivery, since the list has already received the
        // event once.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

web::AnsiText MainWindow::controlText(core::Control control)
{
    return call_.call(
        [&] {
            // Only the keyword box and the update link have readable text; any other control gives
            // empty text.
            if (control == core::Control::KeywordBox)
                return fromQString(keyword_->text());
            if (control == core::Control::UpdateLink)
                return fromQString(link_->text());
            return web::AnsiText();
        },
        web::AnsiText());
}

void MainWindow::setControlText(core::Control control, const web::AnsiText& text)
{
    call_.run([&] {
        // Each write on the window thread first ends any paint hold, so the change shows on the
        // next event pass.
        windowThreadWrites();
        switch (control) {
        case core::Control::KeywordBox:
            // replaceText raises the box's text-changed event once, even for unchanged text, so
            // keywordEdited is recomputed after every set.
            keyword_->replaceText(toQString(text));
            break;
        case core::Control::StatusLabel:
            status_->setText(toQString(text));
            break;
        case core::Control::UpdateLabel:
            update_->setText(toQString(text));
            break;
        case core::Control::UpdateLink:
            link_->setText(toQString(text));
            break;
        default:
            break;
        }
    });
}

void MainWindow::setTextColour(core::Control control, core::Rgb colour)
{
    call_.run([&] {
        windowThreadWrites();
        if (control == core::Control::KeywordBox)
            keyword_->setTextColour(QColor(colour.red, colour.green, colour.blue));
    });
}

web::AnsiText MainWindow::selectedText(core::Control control)
{
    return call_.call(
        [&] { return control == core::Control::KeywordBox ? fromQString(keyword_->selectedText()) : web::AnsiText(); },
        web::AnsiText());
}

void MainWindow::setEnabled(core::Control control, bool enabled)
{
    call_.run([&] {
        windowThreadWrites();
        if (control == core::Control::SearchButton)
            button_->setEnabled(enabled);
    });
}

void MainWindow::clearRows()
{
    call_.run([&] {
        windowThreadWrites();
        list_->clear();
    });
}

int32_t MainWindow::appendRow(const web::AnsiText& caption)
{
    return call_.call(
        [&] {
            windowThreadWrites();
            // A list already holding the largest int32 count gives -1 rather than an index that
            // would overflow.
            if (list_->topLevelItemCount() == std::numeric_limits<int32_t>::max())
                return int32_t{-1};
            auto* item = new QTreeWidgetItem(QStringList{toQString(caption)});
            alignCells(item);
            list_->addTopLevelItem(item);
            // The new row is last, so its index is count − 1; the first row appended to an empty
            // list is 0.
            return static_cast<int32_t>(list_->topLevelItemCount() - 1);
        },
        int32_t{-1});
}

void MainWindow::setCell(int32_t row, int32_t column, const web::AnsiText& text)
{
    call_.run([&] {
        windowThreadWrites();
        QTreeWidgetItem* item = list_->topLevelItem(row);
        // An out-of-range row gives a null item, and columns outside 0–3 are ignored, so bad
        // indices change nothing.
        if (item && column >= 0 && column < 4)
            item->setText(column, toQString(text));
    });
}

int32_t MainWindow::rowCount()
{
    return call_.call([&] { return static_cast<int32_t>(list_->topLevelItemCount()); }, int32_t{0});
}

int32_t MainWindow::selectedRow()
{
    return call_.call(
        [&] {
            const auto selected = list_->selectedItems();
            // Gives the index of the first selected item, or -1 when nothing is selected.
            return selected.isEmpty() ? int32_t{-1}
                                      : static_cast<int32_t>(list_->indexOfTopLevelItem(selected.front()));
        },
        int32_t{-1});
}

web::AnsiText MainWindow::cellText(int32_t row, int32_t column)
{
    return call_.call(
        [&] {
            QTreeWidgetItem* item = list_->topLevelItem(row);
            return item && column >= 0 && column < 4 ? fromQString(item->text(column)) : web::AnsiText();
        },
        web::AnsiText());
}

void MainWindow::setMenuItemEnabled(core::MenuItem item, bool enabled)
{
    // This only records the state; it takes effect the next time showMenu builds a menu.
    call_.run([&] { itemEnabled_[item] = enabled; });
}

void MainWindow::popupMenu(core::Menu menu)
{
    call_.run([&] { showMenu(menu); });
}

void MainWindow::showMenu(core::Menu which)
{
    std::optional<core::MenuItem> chosen;
    {
        // The menu is built afresh for each pop-up and destroyed at the end of this block, before
        // the chosen item's handler runs.
        QMenu menu(this);
        for (const MenuEntry& entry : menuEntries(which)) {
            if (entry.separatorBefore)
                menu.addSeparator();
            QString text = QString::fromUtf8(entry.caption);
            // A non-empty shortcut is appended after a tab as display text only; no key sequence
            // is set, so pressing it does nothing here.
            if (*entry.shortcut)
                text += QLatin1Char('\t') + QString::fromUtf8(entry.shortcut);
            QAction* action = menu.addAction(text);
            action->setEnabled(itemEnabled_[entry.item]);
            action->setData(static_cast<int>(entry.item));
        }
        // exec runs its own event loop until an item is chosen or the menu is dismissed. The menu
        // opens 3 pixels right of and below the pointer.
        QAction* picked = menu.exec(QCursor::pos() + QPoint(3, 3));
        // A dismissed menu gives null. The action's data holds the item as an int, which is cast
        // back here.
        if (picked && picked->isEnabled())
            chosen = static_cast<core::MenuItem>(picked->data().toInt());
    }
    // The chosen item's handler runs once the menu is gone.
    if (chosen && events.menuItemChosen)
        events.menuItemChosen(*chosen);
}

int32_t MainWindow::sendToKeywordBox(core::EditMessage message, int32_t first, int32_t second)
{
    return call_.call([&] { return editKeywordBox(message, first, second); }, int32_t{0});
}

int32_t MainWindow::editKeywordBox(core::EditMessage message, int32_t first, int32_t second)
{
    switch (message) {
    case core::EditMessage::Undo: {
        // Availability is read before undo() runs, so the result is 1 only if there was something
        // to undo.
        const bool could = keyword_->isUndoAvailable();
        keyword_->undo();
        return could ? 1 : 0;
    }
    case core::EditMessage::Cut:
        keyword_->cut();
        return 0;
    case core::EditMessage::Copy:
        keyword_->copy();
        return 0;
    case core::EditMessage::Paste:
        keyword_->paste();
        return 0;
    case core::EditMessage::Clear:
        // QLineEdit::del removes the character after the cursor when nothing is selected, so it is
        // called only with a selection, and with none the text stays as it is.
        if (keyword_->hasSelectedText())
            keyword_->del();
        return 0;
    case core::EditMessage::SetSelection: {
        // Positions in characters; -1 as the end means the end of the text, -1 as the start
        // removes the selection.
        const int size = static_cast<int>(keyword_->text().size());
        if (first < 0) {
            keyword_->deselect();
            return 0;
        }
        // With text "abc" (size 3), (1, -1) selects from 1 to 3, a length of 2. For (5, 0), from
        // is clamped to 3 and swapped with 0, selecting all three characters.
        int from = std::min(static_cast<int>(first), size);
        int to = second < 0 ? size : std::min(static_cast<int>(second), size);
        if (from > to)
            std::swap(from, to);
        keyword_->setSelection(from, to - from);
        return 0;
    }
    }
    return 0;
}

int32_t MainWindow::messageBox(const web::AnsiText& text, int32_t style, const web::AnsiText& caption)
{
    return call_.call([&] { return showMessageBox(text, style, caption); }, int32_t{core::kIdCancel});
}

int32_t MainWindow::showMessageBox(const web::AnsiText& text, int32_t style, const web::AnsiText& caption)
{
    using B = QMessageBox::StandardButton;
    QMessageBox::StandardButtons buttons;
    // The low four bits pick the buttons and the next four pick the icon, so style 0x24 gives Yes
    // and No with a question icon; unknown values give OK and no icon.
    switch (style & 0xF) {
    case 1:
        buttons = B::Ok | B::Cancel;
        break;
    case 2:
        buttons = B::Abort | B::Retry | B::Ignore;
        break;
    case 3:
        buttons = B::Yes | B::No | B::Cancel;
        break;
    case 4:
        buttons = B::Yes | B::No;
        break;
    case 5:
        buttons = B::Retry | B::Cancel;
        break;
    default:
        buttons = B::Ok;
        break;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (style & 0xF0) {
    case 0x10:
        icon = QMessageBox::Critical;
        break;
    case 0x20:
        icon = QMessageBox::Question;
        break;
    case 0x30:
        icon = QMessageBox::Warning;
        break;
    case 0x40:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    QString body = toQString(text);
    // CR LF pairs become LF so each line end shows as a single break.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // No owner window; modal for the whole program.
    QMessageBox box(icon, toQString(caption), body, buttons, nullptr);
    box.setWindowModality(Qt::ApplicationModal);
    // Escape then counts as Cancel; without a Cancel button, Escape follows QMessageBox's own
    // choice.
    if (buttons.testFlag(B::Cancel))
        box.setEscapeButton(B::Cancel);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // clickedButton is null when the box was closed without a button, which falls to the default
    // case.
    switch (clicked ? box.standardButton(clicked) : B::NoButton) {
    case B::Ok:
        return core::kIdOk;
    case B::Cancel:
        return core::kIdCancel;
    case B::Abort:
        return core::kIdAbort;
    case B::Retry:
        return core::kIdRetry;
    case B::Ignore:
        return core::kIdIgnore;
    case B::Yes:
        return core::kIdYes;
    case B::No:
        return core::kIdNo;
    default:
        // Closed some other way: Cancel when the box has one, else its only button.
        return buttons.testFlag(B::Cancel) ? core::kIdCancel : core::kIdOk;
    }
}

web::AnsiText MainWindow::clipboardText()
{
    return call_.call(
        [&] {
            // mimeData can be null; that, or data without text, gives empty text.
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            return data && data->hasText() ? fromQString(data->text()) : web::AnsiText();
        },
        web::AnsiText());
}

void MainWindow::setClipboardText(const web::AnsiText& text)
{
    call_.run([&] {
        // A fresh QMimeData replaces every format the clipboard held, and keeps an empty text.
        auto* data = new QMimeData;
        data->setText(toQString(text));
        // The clipboard takes ownership of data, so it is never deleted here.
        QGuiApplication::clipboard()->setMimeData(data);
    });
}

bool MainWindow::clipboardHasText()
{
    return call_.call(
        [&] {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            return data != nullptr && data->hasText();
        },
        false);
}

void MainWindow::processPendingEvents()
{
    // Off the window thread this does nothing, since only the thread that owns the events may
    // process them.
    if (!call_.onWindowThread())
        return;
    windowThreadWrites();
    // Posted events are delivered first, then processEvents handles the rest, paints included, so
    // pending changes are shown before returning.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void MainWindow::openAddress(const web::AnsiText& address)
{
    call_.run([&] {
        // TolerantMode corrects common mistakes in the address, such as unencoded spaces, instead
        // of rejecting it.
        if (openUrl)
            openUrl(QUrl(toQString(address), QUrl::TolerantMode));
    });
}

// The whole group goes to call_ as one function, so its operations run back to back with no event
// pass between them.
void MainWindow::runGroup(std::function<void()> group)
{
    // Nothing paints between the operations of one step on the window thread.
    call_.run(group);
}

} // namespace app
