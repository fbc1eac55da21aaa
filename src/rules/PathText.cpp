/*
 * Converts file-name bytes to display text and back. Utf8SequenceLength is the one UTF-8 check:
 * IsUtf8 and EscapeBytes, and so Display, walk a string with it, so they agree on which bytes are
 * valid. Chosen undoes Display for a save dialog. It splits both paths with FolderOf and
 * FileNameOf and reuses the proposed bytes for any part the user left as it was shown.
 * LocalFilesFromUriList works on its own: it percent-decodes dropped file URLs straight to bytes
 * and never goes through text.
 */
#include "rules/PathText.h"

#include "bytes/Bytes.h"

namespace pathtext {

namespace {

// Joins folder and name the way FolderOf/FileNameOf split them.
std::string Join(std::string_view folder, std::string_view name, bool hadSlash) {
  // hadSlash tells "/b" (empty folder, slash kept) from "b" (no folder), since FolderOf gives ""
  // for both.
  std::string out(folder);
  if (hadSlash) out += '/';
  out.append(name);
  return out;
}

}  // namespace

// Length of the valid UTF-8 sequence starting at s[i], or 0 when the byte there starts none.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  // The lead byte sets the sequence length and the range allowed for the second byte; every later
  // byte must be a continuation byte, 0x80..0xBF.
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) len = 2;
  else if (c == 0xE0) len = 3, lo = 0xA0;  // no overlong forms
  else if (c >= 0xE1 && c <= 0xEC) len = 3;
  else if (c == 0xED) len = 3, hi = 0x9F;  // no surrogates
  else if (c >= 0xEE && c <= 0xEF) len = 3;
  else if (c == 0xF0) len = 4, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3) len = 4;
  else if (c == 0xF4) len = 4, hi = 0x8F;  // nothing above U+10FFFF
  else return 0;
  // A sequence cut short by the end of the string counts as invalid, so no byte past s.size() is
  // read.
  if (i + len > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (size_t k = 2; k < len; ++k)
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  return len;
}

bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t len = Utf8SequenceLength(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string EscapeBytes(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t len = Utf8SequenceLength(s, i);
    // A backslash is escaped even inside valid text, so a name holding a literal backslash, such
    // as `a\b`, shows as `a\x5Cb` and can't be mistaken for an escaped byte.
    if (len == 0 || s[i] == '\\') {
      const auto c = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      ++i;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string Display(std::string_view s) { return IsUtf8(s) ? std::string(s) : EscapeBytes(s); }

std::string_view FileNameOf(std::string_view path) {
  // Example: "dir/sub/f.mov" gives the name "f.mov" here and the folder "dir/sub" in FolderOf;
  // "/f" gives the name "f" and the folder "".
  const size_t cut = path.find_last_of('/');
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string_view FolderOf(std::string_view path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
}

std::string Chosen(std::string_view chosen, std::string_view proposed) {
  const bool chosenSlash = chosen.find('/') != std::string_view::npos;
  const bool proposedSlash = proposed.find('/') != std::string_view::npos;
  const std::string_view chosenFolder = FolderOf(chosen), chosenName = FileNameOf(chosen);
  const std::string_view proposedFolder = FolderOf(proposed), proposedName = FileNameOf(proposed);
  // A change in whether there is a slash, or a folder that no longer equals what the dialog
  // showed, means the user typed a new folder, so the whole answer is taken as its own UTF-8
  // bytes.
  if (chosenSlash != proposedSlash || chosenFolder != Display(proposedFolder)) return std::string(chosen);
  // The folder was kept: its bytes, and the name's where that was kept too.
  if (chosenName == Display(proposedName)) return std::string(proposed);
  // Only the name changed: the proposed folder's bytes, which may not be UTF-8, are joined to the
  // typed name.
  return Join(proposedFolder, chosenName, proposedSlash);
}

}  // namespace pathtext

namespace pathtext {

std::vector<std::string> LocalFilesFromUriList(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    // Lines end in LF or CRLF; the CR is dropped below, and empty lines and '#' comment lines are
    // skipped.
    const size_t end = list.find('\n');
    std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    constexpr std::string_view kScheme = "file:";
    if (line.size() < kScheme.size()) continue;
    bool schemeMatches = true;
    // OR-ing 0x20 lowercases ASCII letters and leaves ':' as it is, so "FILE:" and "File:" match
    // as well.
    for (size_t i = 0; i < kScheme.size(); ++i)
      schemeMatches = schemeMatches && (line[i] | 0x20) == kScheme[i];
    if (!schemeMatches) continue;
    line.remove_prefix(kScheme.size());
    if (line.substr(0, 2) == "//") {
      line.remove_prefix(2);
      const size_t slash = line.find('/');
      if (slash == std::string_view::npos) continue;
      const std::string_view host = line.substr(0, slash);
      if (!host.empty() && host != "localhost") continue;  // another machine's file
      line.remove_prefix(slash);
    }
    if (line.empty() || line.front() != '/') continue;
    std::string path;
    bool ok = true;
    for (size_t i = 0; i < line.size() && ok; ++i) {
      if (line[i] == '?' || line[i] == '#') break;  // query and fragment name no file
      if (line[i] != '%') {
        path += line[i];
        continue;
      }
      // Two hex digits must follow the '%'. Example: "%41" becomes the byte 0x41, and i moves past
      // both digits. A '%' near the end or before a non-hex character is copied as it is.
      const int hi = i + 2 < line.size() ? ovrano::HexDigitValue(line[i + 1]) : -1;
      const int lo = hi >= 0 ? ovrano::HexDigitValue(line[i + 2]) : -1;
      if (lo < 0) {
        path += '%';  // a stray '%' stands for itself
        continue;
      }
      const char c = static_cast<char>(hi * 16 + lo);
      // A decoded NUL stops the loop and drops the whole line, since no file name can hold one.
      ok = c != '\0';
      path += c;
      i += 2;
    }
    if (ok) out.push_back(std::move(path));
  }
  return out;
}

}  // namespace pathtext
