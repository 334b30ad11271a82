#include "core/rundirectory.h"

#include "web/encoding.h"

#include <windows.h>

namespace core {
namespace {

// The program file's full path, or nothing when the system cannot give it.
std::wstring programPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A cut-off path fills the buffer completely; try again with more room.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}

std::wstring currentDirectory()
{
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0)
        return {};
    std::wstring folder(size, L'\0');
    const DWORD length = GetCurrentDirectoryW(size, folder.data());
    folder.resize(length < size ? length : 0);
    return folder;
}

std::string toAnsi(const std::wstring& text)
{
    return web::utf16ToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

} // namespace

bool fixRunDirectory()
{
    // Cut the wide path: in code page 936 a backslash byte can be the second half of a
    // character.
    const std::wstring program = programPath();
    const std::size_t cut = program.rfind(L'\\');
    if (cut == std::wstring::npos) {
        storedRunDirectory() = toAnsi(currentDirectory());
        return false;
    }
    std::wstring folder = program.substr(0, cut);
    storedRunDirectory() = toAnsi(folder);
    // "C:" alone names the drive's current folder, not its root.
    if (folder.size() == 2 && folder[1] == L':')
        folder += L'\\';
    return SetCurrentDirectoryW(folder.c_str()) != 0;
}

} // namespace core
