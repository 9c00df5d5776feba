/*
 * Tidies, joins and splits paths as text, and creates directories on disk. JoinPath relies on
 * CleanPath for its result, so doubled separators at the seam vanish. Only MakeDirs touches the
 * file system; the others neither resolve symbolic links nor check that a path exists.
 */
#include "platform/io/path.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace zv::io {

std::string CleanPath(std::string_view path) {
    if (path.empty()) return ".";
    const bool rooted = path.front() == '/';
    std::vector<std::string_view> parts;
    size_t dotdots = 0;  // leading ".." elements of a relative path, which nothing can remove
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view e = path.substr(i, j - i);
        i = j + 1;
        if (e.empty() || e == ".") continue;
        if (e == "..") {
            // Only a real name may be removed, never a kept "..". For "a/../../b" the first ".."
            // removes "a", the second is kept and raises dotdots to 1, and the result is "../b".
            if (parts.size() > dotdots) {
                parts.pop_back();
            } else if (!rooted) {
                parts.push_back(e);
                ++dotdots;
            }
            continue;
        }
        parts.push_back(e);
    }
    std::string out = rooted ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) out += '/';
        out += parts[k];
    }
    if (out.empty()) return ".";
    return out;
}

std::string JoinPath(std::string_view a, std::string_view b) {
    if (a.empty() && b.empty()) return "";
    if (a.empty()) return CleanPath(b);
    if (b.empty()) return CleanPath(a);
    std::string joined(a);
    joined += '/';
    joined += b;
    return CleanPath(joined);
}

std::string_view DirPart(std::string_view path) {
    size_t slash = path.rfind('/');
    // The result is a view into path, valid only as long as the caller's characters are.
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

int MakeDirs(const std::string& dir, unsigned mode) {
    if (dir.empty()) return 0;
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    // Parents first, then this one; a racing creator is not an error.
    std::string trimmed = dir;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    // The recursion ends at a parent that exists, at the root, or at a relative name without a
    // slash.
    if (slash != std::string::npos && slash > 0) {
        if (int err = MakeDirs(trimmed.substr(0, slash), mode)) return err;
    }
    if (::mkdir(trimmed.c_str(), mode) != 0 && errno != EEXIST) return errno;
    // EEXIST also comes when the name belongs to a plain file, so the type is checked again.
    if (::stat(trimmed.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace zv::io
