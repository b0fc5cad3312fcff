/*
 * Builds a numbered file name by padding the title, then overwriting its last three characters
 * with the index, leaving directory and extension as they were.
 */
#include "engine/lists/NumberedName.h"

#include <cstdio>

std::string NumberedFileName(const std::string& path, unsigned index) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // A dot before nameStart belongs to a directory, as in "a.b/song", and starts no extension.
    const size_t titleEnd = (dot == std::string::npos || dot < nameStart) ? path.size() : dot;

    std::string title = path.substr(nameStart, titleEnd - nameStart);
    size_t zeros = 3;
    if (title.size() >= 8) {
        zeros = 0;
    } else if (8 - title.size() < 3) {
        zeros = 8 - title.size();
    }
    title.append(zeros, '0');

    char number[16];
    std::snprintf(number, sizeof number, "%03u", index);
    title.replace(title.size() - 3, 3, number);
    return path.substr(0, nameStart) + title + path.substr(titleEnd);
}
