/*
 * Builds every path by plain concatenation without adding a separator, so DatabaseDir must end in
 * '/': "/data/" gives "/data/.velmora/". AsideName adds a number only when `n` is above 1.
 */
#include "common/Tworkarea.h"

#include <utility>

namespace kv {

TWorkArea::TWorkArea(std::string databaseDir) : Db(std::move(databaseDir)) {}

std::string TWorkArea::DirEntry() const {
    return Db + FolderName;
}

std::string TWorkArea::Dir() const {
    return DirEntry() + "/";
}

std::string TWorkArea::PathOf(std::string_view name) const {
    std::string path = Dir();
    path += name;
    return path;
}

std::string TWorkArea::AsideName(std::string_view name, std::string_view stamp, int n) {
    std::string aside(name);
    aside += "-";
    aside += stamp;
    if (n > 1) {
        aside += "-" + std::to_string(n);
    }
    return aside;
}

}  // namespace kv
