// Reports a window's first paint on stdout ("shown"), then, after an idle moment, the
// process's resident memory in kB, then quits. Shared by the start-up benchmark's child and
// its bare-window floor, so both report the same way.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <fstream>
#include <string>

namespace startupbench {

inline long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

class ShownReporter : public QObject {
public:
    explicit ShownReporter(QWidget* window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !shown_) {
            shown_ = true;
            std::printf("shown\n");
            std::fflush(stdout);
            QTimer::singleShot(500, [] {
                std::printf("%ld\n", residentKb());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    bool shown_ = false;
};

} // namespace startupbench
