// The program's download-engine library: the one entry point the hand-off calls.
#include "handlerlaunch.h"
#include "thunderlink.h"

#include <cstdint>
#include <string_view>

// The one exported name: a DLL export on Windows (undecorated on x86_64), a visible symbol
// of the shared object elsewhere.
#if defined(_WIN32)
#define XLDL_EXPORT __declspec(dllexport)
#else
#define XLDL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" XLDL_EXPORT int32_t XL_CreateTaskByThunder(const char16_t* url, const char16_t* fileName,
    const char16_t* referer, const char16_t* charset, const char16_t* cookie)
{
    // The handler gets the address alone; the name and the optional strings have no place
    // on its command line.
    (void)fileName;
    (void)referer;
    (void)charset;
    (void)cookie;
    if (url == nullptr)
        return static_cast<int32_t>(xldl::TaskStatus::NotThunderLink);
    const xldl::DecodedLink link = xldl::decodeThunderLink(std::u16string_view(url));
    if (link.status != xldl::TaskStatus::Started)
        return static_cast<int32_t>(link.status);
    return static_cast<int32_t>(xldl::openWithDesktopHandler(link.address));
}
