/*
 * Maps each window enum to a fixed ASCII name, one switch per enum.
 */
#include "core/windowops.h"

namespace core {

const char* controlName(Control control)
{
    // The switch has no default case, so a compiler can warn when a new Control enumerator has no
    // name.
    switch (control) {
    case Control::KeywordBox:
        return "KeywordBox";
    case Control::SearchButton:
        return "SearchButton";
    case Control::ResultList:
        return "ResultList";
    case Control::UpdateLink:
        return "UpdateLink";
    case Control::StatusLabel:
        return "StatusLabel";
    case Control::UpdateLabel:
        return "UpdateLabel";
    case Control::EmptyLabel:
        return "EmptyLabel";
    }
    // This is reached only for a value outside the enumerators, such as one cast from an integer,
    // and it gives "?" rather than a null pointer.
    return "?";
}

const char* menuName(Menu menu)
{
    switch (menu) {
    case Menu::Operation:
        return "Operation";
    case Menu::Api:
        return "Api";
    }
    // Same fallback as for controls.
    return "?";
}

const char* menuItemName(MenuItem item)
{
    switch (item) {
    case MenuItem::Download:
        return "Download";
    case MenuItem::Undo:
        return "Undo";
    case MenuItem::Cut:
        return "Cut";
    case MenuItem::Copy:
        return "Copy";
    case MenuItem::Paste:
        return "Paste";
    case MenuItem::Delete:
        return "Delete";
    case MenuItem::SelectAll:
        return "SelectAll";
    }
    // Same fallback as for controls.
    return "?";
}

} // namespace core
