// Every locale installed on the machine, for tests that run under each of them
// (Debian's locales-all brings about 500).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace dormix::test {

// The names `locale -a` lists.
inline std::vector<std::string> InstalledLocales() {
    std::vector<std::string> names;
    FILE* list = popen("locale -a 2>/dev/null", "r");
    if (list == nullptr)
        return names;
    char line[512];
    while (std::fgets(line, sizeof line, list) != nullptr) {
        std::string name(line);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        if (!name.empty())
            names.push_back(name);
    }
    pclose(list);
    return names;
}

} // namespace dormix::test
