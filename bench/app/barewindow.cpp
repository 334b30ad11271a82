// The floor of the start-up benchmark: a bare Qt program that shows one empty 792 x 552
// window. It reports its first paint and, after an idle moment, its resident memory, the
// same way the benchmark's own child does.
#include <QApplication>
#include <QWidget>

#include "shownreporter.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(792, 552);
    startupbench::ShownReporter reporter(&window);
    window.show();
    return QApplication::exec();
}
