// Results and detail pages as the search site could send them: the body as it arrives
// (UTF-8, decoded as the search run decodes it) and the same bytes taken as code page 936
// text, which reaches the parsers in shapes no decoder would produce.
#include <cstdint>
#include <string_view>

#include "fuzzinput.h"
#include "search/resultpage.h"
#include "search/resultpattern.h"
#include "web/encoding.h"

namespace {

bool isPartOf(std::string_view part, std::string_view whole)
{
    return part.empty() || whole.find(part) != std::string_view::npos;
}

void parse(const search::ResultPattern& pattern, std::string_view page)
{
    for (const search::SearchResult& hit : search::findResults(pattern, page)) {
        // Every field is cut out of the page as it stands.
        for (const web::AnsiText* field :
            {&hit.detailUrl, &hit.name, &hit.createdTime, &hit.fileSize, &hit.downloadHeat})
            FUZZ_CHECK(isPartOf(*field, page));
        FUZZ_CHECK(search::cleanName(hit.name).size() <= hit.name.size());
        search::toInteger(search::removeSpaces(hit.downloadHeat));
    }
    const web::AnsiText count = search::cutPageCount(page);
    FUZZ_CHECK(isPartOf(count, page));
    search::toInteger(count);
    FUZZ_CHECK(search::cleanName(page).size() <= page.size());
    FUZZ_CHECK(search::removeSpaces(page).size() <= page.size());
    const web::AnsiText link = search::thunderLinkFromDetail(page);
    FUZZ_CHECK(link.starts_with("thunder") && link.size() <= page.size() + 7);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const search::ResultPattern pattern;
    FUZZ_CHECK(pattern.isValid());
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    parse(pattern, web::utf8BodyToAnsi(body));
    parse(pattern, body);
    return 0;
}
