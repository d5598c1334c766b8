#pragma once
// Numbers are shown with "." as the decimal separator and "," for thousands,
// whatever the user's locale says. The program holds one NumberFormatScope for its
// whole run; it puts the C conventions in force and gives the user's back at the end.

#include <string>

namespace vendrel {

class NumberFormatScope {
public:
    NumberFormatScope();
    ~NumberFormatScope();
    NumberFormatScope(const NumberFormatScope&) = delete;
    NumberFormatScope& operator=(const NumberFormatScope&) = delete;

private:
    std::string FSavedNumeric;
};

// N with "," between groups of three digits ("1,234,567").
std::string FormatThousands(long long N);

} // namespace vendrel
