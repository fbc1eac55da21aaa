// The file name a save dialog's answer is saved under: the right extension follows a name typed
// without it, whatever the dialog did with its default suffix.
//
// Byte strings, as the file system names files; extensions compared without regard to ASCII case.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace savename {

// `path` as typed when its file name already ends with one of `accepted` (".jpg", ".jpeg") after
// at least one other character; otherwise `path` with `extension` appended. A wrong extension is
// kept and the right one follows it ("x.movim" -> "x.movim.mov"), so nothing the user typed is
// lost; one trailing dot is not doubled ("x." -> "x.mov"). A path without a file name (empty, or
// ending in "/") is returned as it is.
std::string WithExtension(std::string_view path, std::initializer_list<std::string_view> accepted,
                          std::string_view extension);

// Whether `path`'s file name ends with `extension` after at least one other character.
bool HasExtension(std::string_view path, std::string_view extension);

}  // namespace savename
