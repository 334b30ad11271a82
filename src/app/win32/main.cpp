/*
 * Entry point: hands the whole run to startProgram and returns its exit code.
 */
#include <windows.h>

#include "app/win32/program.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    return app::win32::startProgram();
}
