// Removable volumes, the camera card among them, the folder pictures are saved to when no card is
// in, and the mount point of the file system that holds a path: what drive letters gave us.
//
// The decisions are pure functions over the mount table's text and two look-ups (is this device
// removable, which folders sit at the root of this volume), so tests drive them with tables. The
// System* functions plug in /proc/self/mounts, /sys/block and the real folders.
//
// Paths are byte strings as the kernel has them (file names need not be UTF-8).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drives {

struct MountEntry {
  std::string device;      // "/dev/sdb1", "tmpfs", ...
  std::string mountPoint;  // unescaped: "\040" is a space again
  std::string fsType;
};

// Undoes the octal escapes the kernel puts in mount table fields ("\040" space, "\011" tab,
// "\012" newline, "\134" backslash). Anything else is kept as it is.
std::string UnescapeMountField(std::string_view field);

// One entry per line of a /proc/self/mounts text; lines with fewer than three fields are skipped.
std::vector<MountEntry> ParseMountTable(std::string_view text);

// The disk a partition device belongs to, as /sys/block names it: "/dev/sdb1" -> "sdb",
// "/dev/mmcblk0p1" -> "mmcblk0", "/dev/nvme0n1p2" -> "nvme0n1", "/dev/sr0" -> "sr0".
// Empty for devices outside /dev ("tmpfs", "proc", ...).
std::string BlockDiskName(std::string_view device);

// Whether a device is removable (the real check reads /sys/block/DISK/removable).
using RemovableCheck = std::function<bool(const MountEntry&)>;
// The names of the folders at the root of a mounted volume.
using RootFolders = std::function<std::vector<std::string>(const std::string& mountPoint)>;

// The mount points of removable volumes: devices the check calls removable, and anything mounted
// under /media or /run/media (where desktops mount cards and sticks). Each mount point once, in
// byte order, so repeated searches see the volumes in the same order.
std::vector<std::string> RemovableVolumes(const std::vector<MountEntry>& table, const RemovableCheck& removable);

// The camera's folders; a card holds at least one of them at its root (names compared exactly).
bool IsCameraFolderName(std::string_view name);

// The first removable volume, in RemovableVolumes order, with a camera folder at its root.
std::optional<std::string> FindCardVolume(const std::vector<MountEntry>& table, const RemovableCheck& removable,
                                          const RootFolders& rootFolders);

// The mount point of the file system holding `path` (absolute, already resolved): the longest mount
// point that is `path` or a folder above it, compared by whole path components. "/" when the table
// has nothing better; empty for a relative path.
std::string MountPointOf(const std::vector<MountEntry>& table, std::string_view path);

// `folder` + "/" + `name`, without doubling the separator after "/".
std::string JoinPath(std::string_view folder, std::string_view name);

// ---- The real system.

// /proc/self/mounts (or the table a test set with SetMountTableForTests).
std::string SystemMountTable();
// /sys/block/DISK/removable reads "1".
bool SystemIsRemovable(const MountEntry& entry);
// Folder names at a volume's root (readdir; unreadable roots give none).
std::vector<std::string> SystemRootFolders(const std::string& mountPoint);

// Tests replace the mount table and the removable check; empty text restores the system's.
void SetMountTableForTests(std::string text, RemovableCheck removable = nullptr);

// The capture folder on the card: "<volume>/PCSW" of the first removable volume with a camera
// folder. Not created here: nothing is written to a card before the user saves. Nothing when no
// such volume is mounted.
std::optional<std::string> FindCardCaptureFolder();
// The fallback capture folder: "PCSW" in the user's Pictures folder (XDG_PICTURES_DIR, else
// $HOME/Pictures), created when missing.
std::string PicturesCaptureFolder();
// The mount point of the file system that holds `path` (resolved through symbolic links first).
std::string SystemMountPointOf(const std::string& path);

}  // namespace drives
