// The main window: its seven controls from resources/mainwindow.ui, the two hidden menus,
// and the window operations (WindowOps) on them.
//
// Contract:
// - Created, used and destroyed on the window thread (the thread running QApplication).
//   The WindowOps may be called from any thread (windowops.h); a worker's call is posted to
//   this window and waits. Workers that may call it must be stopped and joined
//   (Worker::joinAll) before the window is destroyed.
// - Events go to the functions in `events`, set by the shell's wiring; an unset one does
//   nothing.
#pragma once

#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "app/events.h"
#include "core/windowcall.h"
#include "core/windowops.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QUrl;

namespace Ui {
class MainWindow;
}

namespace app {

class KeywordEdit;
class HyperlinkLabel;

class MainWindow : public QWidget, public core::WindowOps {
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    WindowEvents events;
    // How openAddress reaches the browser; tests replace it to record the address.
    std::function<void(const QUrl&)> openUrl;

    // Centres the window's frame on its screen.
    void centreOnScreen();

    web::AnsiText controlText(core::Control control) override;
    void setControlText(core::Control control, const web::AnsiText& text) override;
    void setTextColour(core::Control control, core::Rgb colour) override;
    web::AnsiText selectedText(core::Control control) override;
    void setEnabled(core::Control control, bool enabled) override;
    void clearRows() override;
    int32_t appendRow(const web::AnsiText& caption) override;
    void setCell(int32_t row, int32_t column, const web::AnsiText& text) override;
    int32_t rowCount() override;
    int32_t selectedRow() override;
    web::AnsiText cellText(int32_t row, int32_t column) override;
    void setMenuItemEnabled(core::MenuItem item, bool enabled) override;
    void popupMenu(core::Menu menu) override;
    int32_t sendToKeywordBox(core::EditMessage message, int32_t first, int32_t second) override;
    int32_t messageBox(const web::AnsiText& text, int32_t style, const web::AnsiText& caption) override;
    web::AnsiText clipboardText() override;
    void setClipboardText(const web::AnsiText& text) override;
    bool clipboardHasText() override;
    void processPendingEvents() override;
    void openAddress(const web::AnsiText& address) override;
    void runGroup(std::function<void()> group) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs the operations workers posted, oldest first (window thread).
    void runPosted();
    void holdRepaints();
    // Ends the hold when the window thread itself changes what is shown.
    void windowThreadWrites();
    void post(std::function<void()> task);
    void showMenu(core::Menu menu);
    int32_t showMessageBox(const web::AnsiText& text, int32_t style, const web::AnsiText& caption);
    int32_t editKeywordBox(core::EditMessage message, int32_t first, int32_t second);

    std::unique_ptr<Ui::MainWindow> ui_;
    KeywordEdit* keyword_;
    QPushButton* button_;
    QTreeWidget* list_;
    HyperlinkLabel* link_;
    QLabel* status_;
    QLabel* update_;
    std::map<core::MenuItem, bool> itemEnabled_;
    // Posted operations wait here, and every hand-over between threads goes through this
    // mutex. The window thread is woken through an eventfd rather than Qt's event queue, so no
    // object made on a worker is ever freed on the window thread behind a lock that the thread
    // sanitizer cannot see.
    std::mutex postedMutex_;
    std::deque<std::function<void()>> posted_;
    int wakeFd_ = -1;
    QSocketNotifier* wakeNotifier_ = nullptr;
    // Painting is held back while workers write (see holdRepaints).
    static constexpr int kRepaintInterval = 50; // ms
    QTimer repaintTimer_;
    // True while a worker's operation runs on the window thread.
    bool runningPosted_ = false;
    // Set while the list handles a right-button release handed on by eventFilter.
    bool listHandlingRelease_ = false;
    core::WindowCall call_;
};

} // namespace app
