// Helpers for the tests that drive the real window on Qt's offscreen platform.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "app/qt/mainwindow.h"
#include "app/qt/program.h"
#include "app/startup.h"
#include "core/appstate.h"
#include "core/worker.h"
#include "web/ansitext.h"

namespace apptest {

inline QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Types text the way an input method commits it (QTest::keyClicks takes ASCII only).
inline void typeText(QWidget* widget, const QString& text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

// Runs `act` on the next pop-up menu or modal box once it is open (QMenu::exec and
// QMessageBox::exec block until it is closed). Gives up after a few seconds.
inline void whenPopupOpens(std::function<void(QMenu*)> act)
{
    auto* timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, [timer, act, started] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            timer->stop();
            timer->deleteLater();
            act(menu);
        } else if (started->elapsed() > 5000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(5);
}

inline void whenMessageBoxOpens(std::function<void(QMessageBox*)> act)
{
    auto* timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, [timer, act, started] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(box);
        } else if (started->elapsed() > 5000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(5);
}

// While alive, answers every message box that opens with OK and records its text.
class MessageBoxAnswerer {
public:
    MessageBoxAnswerer()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text());
                box->button(QMessageBox::Ok)->click();
            }
        });
        timer_.start(5);
    }
    QStringList texts;

private:
    QTimer timer_;
};

// Clicks an enabled item of an open menu by its caption (text before the tab).
inline bool clickMenuItem(QMenu* menu, const QString& caption)
{
    for (QAction* action : menu->actions()) {
        if (action->text().section(QLatin1Char('\t'), 0, 0) == caption) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return true;
        }
    }
    return false;
}

// The real window with the shell's wiring, shown and active.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<app::MainWindow>();
        app::wireEvents(*window, state);
        window->openUrl = [this](const QUrl& url) { opened.push_back(url); };
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        core::Worker::joinAll();
        window.reset();
        QGuiApplication::clipboard()->clear();
    }

    template <class T> T* child(const char* utf8Name) { return window->findChild<T*>(QString::fromUtf8(utf8Name)); }

    core::AppState state;
    std::unique_ptr<app::MainWindow> window;
    std::vector<QUrl> opened;
};

} // namespace apptest
