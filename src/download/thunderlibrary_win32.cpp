// The library file and its loading on Windows: written with CreateFileW, loaded with
// LoadLibraryW by absolute path.
#include "download/thunderlibrary.h"

#include "download/thunderlibraryresource.h"
#include "web/encoding.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace download {
namespace {

// Closes a file handle on every way out.
struct File {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~File()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

bool writeAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// A new file at a fresh name beside `target`; CREATE_NEW never opens what is already
// there, a planted link included.
std::wstring createTemporary(const std::wstring& target, File& file)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
            std::to_wstring(GetTickCount64()) + L"." + std::to_wstring(counter++);
        file.handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file.handle != INVALID_HANDLE_VALUE)
            return name;
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}

} // namespace

std::filesystem::path runDirectoryPath(const std::string& runDirectory)
{
    // The standard library would read narrow text in the system's ANSI code page.
    const std::u16string wide = web::ansiToUtf16(runDirectory);
    return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
}

std::filesystem::path thunderLibraryPath(const std::filesystem::path& runDirectory)
{
    return std::filesystem::path(runDirectory.native() + L"\\xldl.dll");
}

void ensureThunderLibrary(const std::filesystem::path& runDirectory)
{
    const std::wstring target = thunderLibraryPath(runDirectory).native();
    // Anything at the path is kept, a link or a reparse point too (their attributes are
    // their own, so a dangling one still counts as something).
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES || GetLastError() != ERROR_FILE_NOT_FOUND)
        return;

    std::wstring temporary;
    bool ok = false;
    {
        File file;
        temporary = createTemporary(target, file);
        if (temporary.empty())
            return;
        ok = writeAll(file.handle, thunderLibraryBytes()) && FlushFileBuffers(file.handle);
    }
    // Moved in whole, and only while nothing is at the path: without MOVEFILE_REPLACE_EXISTING
    // a file that appeared meanwhile is kept.
    if (ok)
        MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    DeleteFileW(temporary.c_str());
}

CreateTask loadTaskFunction(const std::filesystem::path& library)
{
    // Held open without write or delete sharing until the loader has mapped it, so what was
    // checked is what gets loaded.
    File file;
    file.handle = CreateFileW(
        library.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file.handle == INVALID_HANDLE_VALUE)
        return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.handle, &info))
        return nullptr;
    // A link or junction at the path could lead anywhere another user chose.
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return nullptr;
    HMODULE module = LoadLibraryW(library.c_str());
    if (module == nullptr)
        return nullptr;
    // Through void*: FARPROC's own type says nothing about the function's real one.
    auto function =
        reinterpret_cast<CreateTask>(reinterpret_cast<void*>(GetProcAddress(module, "XL_CreateTaskByThunder")));
    if (function == nullptr) {
        FreeLibrary(module);
        return nullptr;
    }
    return function;
}

} // namespace download
