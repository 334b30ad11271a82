// magrove-driven SCENARIO: the Linux program exactly as installed (its start-up, window,
// first-run notice and hand-off), plus a driver that plays the user on whatever Qt platform
// it runs on, for the install tests. The driver starts with the application object, answers
// every message box with OK and reports what it saw on standard output, one line each:
//   box <caption> | <text>     a message box (line breaks as spaces)
//   started                    the event loop runs (start-up is over)
//   loaded <path>              a library named xldl.dll is loaded in the process
//   exit <code>                the program ended
// Scenarios: "start" closes the window once started; "handoff" first searches the local
// site for one hit and double-clicks its row.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/qt/mainwindow.h"
#include "app/qt/program.h"
#include "democontent.h"
#include "search/searchrun.h"
#include "testsite.h"
#include "update/updatecheck.h"
#include "web/webrequest.h"

namespace {

std::string scenario;

void report(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

app::MainWindow* mainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<app::MainWindow*>(widget))
            return window;
    return nullptr;
}

void reportLoadedLibraries()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::string last;
    while (std::getline(maps, line)) {
        const std::size_t path = line.find('/');
        if (path == std::string::npos || !line.ends_with("/xldl.dll") || line.substr(path) == last)
            continue;
        last = line.substr(path);
        report(QStringLiteral("loaded ") + QString::fromStdString(last));
    }
}

class Driver : public QObject {
public:
    Driver() : QObject(qApp)
    {
        connect(&poll_, &QTimer::timeout, this, [this] { step(); });
        poll_.start(10);
        QTimer::singleShot(60000, this, [] {
            report(QStringLiteral("timeout"));
            std::_Exit(3);
        });
    }

private:
    void step()
    {
        // Every box is answered from its own event loop: the notice's during start-up, the
        // hand-off's inside the double-click.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            QString text = box->text();
            text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
            report(QStringLiteral("box ") + box->windowTitle() + QStringLiteral(" | ") + text);
            box->button(QMessageBox::Ok)->click();
            return;
        }
        // Start-up shows the notice before the program's event loop runs; only that loop
        // with no box open means start-up is over.
        app::MainWindow* window = mainWindow();
        if (window == nullptr || QThread::currentThread()->loopLevel() != 1)
            return;
        if (stage_ == 0) {
            report(QStringLiteral("started"));
            if (scenario == "handoff") {
                window->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("pages:1 hits:2"));
                window->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
                stage_ = 1;
            } else {
                window->close();
                stage_ = 3;
            }
        } else if (stage_ == 1) {
            auto* list = window->findChild<QTreeWidget*>(QStringLiteral("超级列表框1"));
            if (list->topLevelItemCount() > 0) {
                stage_ = 2;
                // Not from this timer's own slot: a box that opens inside the click must still
                // be answered by it, and a timer does not fire again while its slot runs.
                QTimer::singleShot(0, this, [this, window, list] {
                    // A double-click is a click and a second press within the interval.
                    const QPoint onRow = list->visualItemRect(list->topLevelItem(0)).center();
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onRow);
                    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onRow);
                    reportLoadedLibraries();
                    window->close();
                    stage_ = 3;
                });
            }
        }
    }

    QTimer poll_;
    int stage_ = 0;
};

void startDriver()
{
    new Driver;
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)

int main(int argc, char** argv)
{
    scenario = argc > 1 ? argv[1] : "";
    // The local site stands in for the search site and answers the update check too, so the
    // program reaches nothing outside this process.
    testsite::TestSite site;
    demosite::DemoContent::Options options;
    options.waitUntilStopping = [&site](std::chrono::milliseconds d) { return site.waitUntilStopping(d); };
    demosite::DemoContent content(options);
    content.addSearchRoutes(site.routes());
    content.addUpdateRoutes(site.routes());
    web::setExtraCaFile(site.caFile());
    search::setSearchSiteForTests(site.url());
    update::setUpdateSiteForTests(site.url());

    const int code = app::startProgram(argc, argv);
    report(QStringLiteral("exit ") + QString::number(code));
    return code;
}
