// The window tests need one QApplication for the whole run, on Qt's offscreen platform.
#include <QApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
