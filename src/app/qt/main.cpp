/*
 * Hands the command line to startProgram and returns its exit code.
 */
#include "app/qt/program.h"

int main(int argc, char** argv)
{
    return app::startProgram(argc, argv);
}
