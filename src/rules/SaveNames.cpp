/*
 * Decides the saved name by looking only at the last path component. Extensions are compared with
 * ASCII case-folding; non-ASCII bytes must match exactly.
 */
#include "rules/SaveNames.h"

namespace savename {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view FileName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool HasExtension(std::string_view path, std::string_view extension) {
  const std::string_view name = FileName(path);
  // The name must be longer than the extension, so a name of just ".jpg" has no extension.
  if (extension.empty() || name.size() <= extension.size()) return false;
  const std::string_view tail = name.substr(name.size() - extension.size());
  for (size_t i = 0; i < tail.size(); ++i)
    if (Lower(tail[i]) != Lower(extension[i])) return false;
  return true;
}

std::string WithExtension(std::string_view path, std::initializer_list<std::string_view> accepted,
                          std::string_view extension) {
  const std::string_view name = FileName(path);
  if (name.empty()) return std::string(path);
  for (std::string_view e : accepted)
    if (HasExtension(path, e)) return std::string(path);
  std::string out(path);
  // Example: "x." with ".mov" drops the dot and gives "x.mov"; a name that is only "." keeps it
  // and gives "..mov".
  if (out.back() == '.' && !extension.empty() && extension.front() == '.' && name.size() > 1) out.pop_back();
  out += extension;
  return out;
}

}  // namespace savename
