// A stand-in download-engine library for the tests: XL_CreateTaskByThunder appends its five
// strings to "xldl-calls" in the folder the library was loaded from, each as a 32-bit unit
// count followed by the UTF-16 units, and answers 42.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The file this library was mapped from. The program may load it through a name that says
// nothing of its folder (a descriptor's /proc entry), so the mapping is asked, not dladdr.
std::string ownFile()
{
    const auto self = reinterpret_cast<uintptr_t>(&ownFile);
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr)
        return {};
    std::string found;
    char line[4096];
    while (found.empty() && std::fgets(line, sizeof line, maps) != nullptr) {
        char* rest = nullptr;
        const uintptr_t start = std::strtoull(line, &rest, 16);
        const uintptr_t end = std::strtoull(rest + 1, nullptr, 16);
        if (self < start || self >= end)
            continue;
        std::string text = line;
        const std::size_t slash = text.find('/');
        if (slash != std::string::npos)
            found = text.substr(slash, text.find_last_not_of("\n") + 1 - slash);
    }
    std::fclose(maps);
    return found;
}

void writeString(std::FILE* out, const char16_t* text)
{
    uint32_t count = 0;
    if (text != nullptr) {
        while (text[count] != u'\0')
            ++count;
    }
    std::fwrite(&count, sizeof count, 1, out);
    if (count > 0)
        std::fwrite(text, sizeof(char16_t), count, out);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t XL_CreateTaskByThunder(const char16_t* url,
    const char16_t* fileName, const char16_t* referer, const char16_t* charset, const char16_t* cookie)
{
    std::string path = ownFile();
    if (path.empty())
        return -1;
    path = path.substr(0, path.rfind('/') + 1) + "xldl-calls";
    std::FILE* out = std::fopen(path.c_str(), "ab");
    if (out == nullptr)
        return -1;
    for (const char16_t* text : {url, fileName, referer, charset, cookie})
        writeString(out, text);
    std::fclose(out);
    return 42;
}
