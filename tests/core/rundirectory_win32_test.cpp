#include "core/rundirectory.h"

#include "web/ansitext.h"
#include "web/encoding.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// Set in a copy of this program started by RunDirectoryCopies: where its report goes.
constexpr wchar_t kReportVariable[] = L"MAGROVE_RUN_DIRECTORY_REPORT";

std::wstring thisProgram()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

std::string ansi(const std::wstring& text)
{
    return web::utf16ToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `program` with only the report test selected and gives what it reported, or an
// explanation of why there is nothing.
std::string runCopy(const fs::path& program, const fs::path& report)
{
    SetEnvironmentVariableW(kReportVariable, report.c_str());
    // The drive's own current folder (kept in "=C:"), which "C:" alone would name.
    const std::wstring driveFolderVariable = L"=" + program.root_name().wstring();
    SetEnvironmentVariableW(driveFolderVariable.c_str(), (program.root_path() / L"windows").c_str());
    std::wstring commandLine = L"\"" + program.wstring() + L"\" --gtest_filter=RunDirectoryReport.*";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(
        program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableW(kReportVariable, nullptr);
    SetEnvironmentVariableW(driveFolderVariable.c_str(), nullptr);
    if (!started)
        return "not started";
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return readAll(report);
}

TEST(RunDirectory, FilesBesideTheProgramTakeABackslash)
{
    core::setRunDirectoryForTests("C:");
    EXPECT_EQ(core::fileBesideProgram("cls.cls"), "C:\\cls.cls");
    core::setRunDirectoryForTests(web::cp936("D:\\软件"));
    EXPECT_EQ(core::fileBesideProgram("xldl.dll"), web::cp936("D:\\软件\\xldl.dll"));
    core::setRunDirectoryForTests("");
}

// Not a test of its own: the body a copy of this program runs, reporting its run
// directory, the marker's path and its current directory after start-up.
TEST(RunDirectoryReport, Report)
{
    const wchar_t* report = _wgetenv(kReportVariable);
    if (report == nullptr)
        GTEST_SKIP() << "only in a copy started by RunDirectoryCopies";
    const bool fixed = core::fixRunDirectory();
    std::ofstream out(fs::path(report), std::ios::binary);
    out << fixed << '\n'
        << core::runDirectory() << '\n'
        << core::fileBesideProgram("cls.cls") << '\n'
        << ansi(fs::current_path().wstring()) << '\n';
}

// Copies of this program in a drive's root and in a folder and under a name whose code
// page 936 form holds a backslash byte (乗 is 81 5C): the run directory is cut at the last
// real backslash and given as code page 936 text.
TEST(RunDirectory, CopiesOfTheProgram)
{
    wchar_t temp[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    const fs::path tempFolder(temp);
    const fs::path driveRoot = tempFolder.root_path();
    const fs::path report = tempFolder / L"magrove-run-directory-report.txt";
    const fs::path chineseFolder = tempFolder / L"magrove 乗目录";
    fs::create_directories(chineseFolder);

    struct Case {
        const char* name;
        fs::path program;
        std::string expected; // run directory
        std::string current; // current directory afterwards
    };
    const std::string drive = ansi(driveRoot.root_name().wstring()); // "C:"
    const std::string chinese = ansi(chineseFolder.wstring());
    const Case cases[] = {
        {"drive root", driveRoot / L"magrove-run-directory.exe", drive, drive + "\\"},
        {"backslash byte in the names", chineseFolder / L"乗.exe", chinese, chinese},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(report);
        ASSERT_TRUE(CopyFileW(thisProgram().c_str(), c.program.c_str(), FALSE));
        const std::string reported = runCopy(c.program, report);
        DeleteFileW(c.program.c_str());
        EXPECT_EQ(reported, "1\n" + c.expected + "\n" + c.expected + "\\cls.cls\n" + c.current + "\n");
    }
    fs::remove(report);
    fs::remove_all(chineseFolder);
}

} // namespace
