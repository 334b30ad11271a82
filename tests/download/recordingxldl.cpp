// A stand-in download-engine library for the tests: XL_CreateTaskByThunder appends its five
// strings to "xldl-calls" in the folder the library was loaded from, each as a 32-bit unit
// count followed by the UTF-16 units, and answers 42.
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <string>

namespace {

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
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&XL_CreateTaskByThunder), &info) == 0 || info.dli_fname == nullptr) {
        return -1;
    }
    std::string path = info.dli_fname;
    path = path.substr(0, path.rfind('/') + 1) + "xldl-calls";
    std::FILE* out = std::fopen(path.c_str(), "ab");
    if (out == nullptr)
        return -1;
    for (const char16_t* text : {url, fileName, referer, charset, cookie})
        writeString(out, text);
    std::fclose(out);
    return 42;
}
