#pragma once

#include <cstring>
#include <dirent.h>
#include <set>
#include <string>

namespace test_support
{

/** The names in a folder as bytes, which need not be UTF-8 (JUCE's listings leave such names out
    or change them). Empty when the folder cannot be read. */
inline std::set<std::string> namesIn (const std::string& folder)
{
    std::set<std::string> names;
    if (auto* dir = opendir (folder.c_str()))
    {
        while (auto* entry = readdir (dir))
            if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                names.insert (entry->d_name);
        closedir (dir);
    }
    return names;
}

} // namespace test_support
