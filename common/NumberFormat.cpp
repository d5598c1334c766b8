/*
 * Switches the process's LC_NUMERIC category to "C" for the lifetime of a scope object, and groups
 * digits by hand without asking the locale.
 */
#include "common/NumberFormat.h"

#include <clocale>

namespace vendrel {

NumberFormatScope::NumberFormatScope()
{
    // Copied, because a later setlocale call may overwrite the returned string.
    if (const char* current = std::setlocale(LC_NUMERIC, nullptr))
        FSavedNumeric = current;
    std::setlocale(LC_NUMERIC, "C");
}

NumberFormatScope::~NumberFormatScope()
{
    if (!FSavedNumeric.empty())
        std::setlocale(LC_NUMERIC, FSavedNumeric.c_str());
}

std::string FormatThousands(long long N)
{
    const bool negative = N < 0;
    // Negated as unsigned, since the smallest long long has no positive counterpart.
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(N) : static_cast<unsigned long long>(N);
    std::string digits = std::to_string(v);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // For 1234567 commas go in before i = 1 and i = 4, where 6 and 3 digits remain.
        if (i != 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

} // namespace vendrel
