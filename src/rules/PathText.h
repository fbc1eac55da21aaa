// File names are bytes. Linux does not promise they are UTF-8 (a camera may write Shift-JIS or
// Latin-1 names), and Qt cannot carry bytes that are not UTF-8 through a QString and back. So paths
// stay std::string from the card scan to FFmpeg and to every file call; these turn them into text
// for the screen only, and turn what a save dialog returns back into the bytes it stood for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pathtext {

// Length of the well-formed UTF-8 sequence starting at s[i], or 0 when the byte there starts none.
size_t Utf8SequenceLength(std::string_view s, size_t i);

// True when every byte of `s` belongs to a well-formed UTF-8 sequence (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsUtf8(std::string_view s);

// The text shown for a name. Valid UTF-8 is shown as it is. A name with any other bytes shows each
// of them as "\xHH" (upper-case hex) and its backslashes as "\x5C", as `ovrano catalog` prints
// it, so two such names never look alike. Always valid UTF-8.
std::string Display(std::string_view bytes);

// Every byte outside a well-formed UTF-8 sequence as "\xHH" and every backslash as "\x5C", whatever
// the rest: the form `ovrano catalog` and `ovrano events` print names in. Always valid UTF-8.
std::string EscapeBytes(std::string_view bytes);

// The bytes a save dialog's answer stands for. The dialog was shown Display(proposed); it answers
// with UTF-8 text `chosen`. Where the answer keeps the proposed folder, the proposed folder's bytes
// are used; where it also keeps the proposed file name, that name's bytes are. Anything the user
// typed is taken as the UTF-8 it is.
std::string Chosen(std::string_view chosen, std::string_view proposed);

// The last path component (after the last '/'), and the folder before it ("" when none).
std::string_view FileNameOf(std::string_view path);
std::string_view FolderOf(std::string_view path);

}  // namespace pathtext

namespace pathtext {

// The local files of a text/uri-list (a drop): "file:" URLs on this host, percent-decoded to their
// exact bytes. Comments, other schemes, other hosts and names holding a NUL are left out.
std::vector<std::string> LocalFilesFromUriList(std::string_view uriList);

}  // namespace pathtext
