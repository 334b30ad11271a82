// The floor of the start-up benchmark: a bare Qt program that shows one empty 792 x 552
// window. It reports its first paint and, after an idle moment, its resident memory, the
// same way the benchmark's own child does.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

long residentKb()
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

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(792, 552);
    ShownReporter reporter(&window);
    window.show();
    return QApplication::exec();
}
