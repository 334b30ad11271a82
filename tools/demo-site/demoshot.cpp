// magrove-demo-shot OUTPUT.png [KEYWORD]: renders the real window after a whole search
// against the demo site (on a loopback port of its own) and saves it, for the README.
// Runs on any Qt platform; scripts/screenshot-search.sh uses the offscreen one.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <cstdio>
#include <filesystem>

#include "app/qt/mainwindow.h"
#include "app/qt/program.h"
#include "app/startup.h"
#include "core/appstate.h"
#include "core/worker.h"
#include "democontent.h"
#include "search/searchcontrol.h"
#include "search/searchrun.h"
#include "testsite.h"
#include "web/cookiestore.h"
#include "web/webrequest.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: magrove-demo-shot OUTPUT.png [KEYWORD]\n");
        return 2;
    }
    QApplication application(argc, argv);
    char folder[] = "/tmp/magrove-shot-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(folder);
    web::setCookieStorePath(dir / "cookies.sqlite");

    testsite::TestSite site;
    demosite::DemoContent::Options options;
    options.waitUntilStopping = [&site](std::chrono::milliseconds d) { return site.waitUntilStopping(d); };
    demosite::DemoContent content(options);
    content.addSearchRoutes(site.routes());
    web::setExtraCaFile(site.caFile());
    search::setSearchSiteForTests(site.url());

    int result = 1;
    {
        core::AppState state;
        app::MainWindow window;
        app::wireEvents(window, state);
        window.show();
        const char* keyword = argc > 2 ? argv[2] : "猫 电影";
        window.setControlText(core::Control::KeywordBox, web::cp936(keyword));
        search::startSearch(state, window);
        QElapsedTimer timer;
        timer.start();
        while (state.searchThread.isActive() && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
        core::Worker::joinAll();
        result = window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
    }
    std::filesystem::remove_all(dir);
    return result;
}
