// The result pattern of the search site's results pages and the search for its hits.
//
// A search run builds one ResultPattern when it starts and uses it for every page of that
// run, on that run's thread. The pattern is matched with Boost.Regex (Perl syntax, ASCII
// letters without regard to case, "." matching line breaks), compiled in the classic
// locale so the process's locale cannot change what it matches. findResults never throws
// and takes time linear in the page on any page.
#pragma once

#include "search/searchresult.h"

#include <memory>
#include <string_view>
#include <vector>

namespace search {

class ResultPattern {
public:
    ResultPattern() noexcept;
    ~ResultPattern();
    ResultPattern(ResultPattern&&) noexcept;
    ResultPattern& operator=(ResultPattern&&) noexcept;
    ResultPattern(const ResultPattern&) = delete;
    ResultPattern& operator=(const ResultPattern&) = delete;

    // False only when compiling failed (out of memory); such a pattern finds nothing.
    bool isValid() const noexcept { return compiled_ != nullptr; }

    // The pattern as given to the regex engine, code page 936 text.
    static const web::AnsiText& source();

    struct Compiled;

private:
    friend std::vector<SearchResult> findResults(const ResultPattern& pattern, std::string_view pageText);
    std::unique_ptr<const Compiled> compiled_;
};

// Every hit of a results page in page order: the first search starts at the beginning of
// the text, each next one at the end of the previous match, and they stop at the first
// that finds nothing. A page the engine cannot finish gives the hits found before it.
std::vector<SearchResult> findResults(const ResultPattern& pattern, std::string_view pageText);

} // namespace search
