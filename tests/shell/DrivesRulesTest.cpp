/*
 * Checks the mount-table rules on fixed text rather than the machine's own: parsing and unescaping
 * lines, naming the disk behind a device, listing removable volumes in order, picking the camera
 * card and finding a path's mount point. The removable test and the folder listing are passed in
 * as functions, so each case says what the disks and their roots hold.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Drives.h"

using namespace drives;

namespace {

// A machine with the system disk, a USB stick without camera folders, a card reader holding a
// camera card, an automounted card under /media whose kernel flag says "fixed", and the usual
// pseudo file systems.
const char* kMounts =
    "sysfs /sys sysfs rw,nosuid,nodev,noexec,relatime 0 0\n"
    "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n"
    "/dev/nvme0n1p2 / ext4 rw,relatime 0 0\n"
    "/dev/nvme0n1p1 /boot/efi vfat rw 0 0\n"
    "tmpfs /run tmpfs rw,nosuid,nodev 0 0\n"
    "/dev/sdc1 /mnt/stick vfat rw 0 0\n"
    "/dev/sdb1 /mnt/card\\040reader vfat rw 0 0\n"
    "/dev/mmcblk0p1 /media/user/CAM\\134SD exfat rw 0 0\n"
    "broken line\n"
    "\n";

// The stick and the reader; mmcblk0 is left out, yet the expected volume lists below still hold
// the /media card.
const std::set<std::string> kRemovableDisks = {"sdb", "sdc"};

// Goes by the disk, not the partition: /dev/sdb1 counts through sdb, while tmpfs gives an empty
// name and fails.
RemovableCheck Removable() {
  return [](const MountEntry& e) { return kRemovableDisks.count(BlockDiskName(e.device)) > 0; };
}

// The map is copied into the lambda so it outlives the argument; a mount point not in the map has
// no folders.
RootFolders Folders(std::map<std::string, std::vector<std::string>> roots) {
  return [roots](const std::string& mountPoint) {
    auto it = roots.find(mountPoint);
    return it == roots.end() ? std::vector<std::string>{} : it->second;
  };
}

TEST(DrivesRules, ParsesAndUnescapesTheMountTable) {
  // Ten lines go in; the malformed line and the empty one are dropped, leaving eight. Octal
  // escapes decode: \040 is a space, \134 a backslash.
  const std::vector<MountEntry> t = ParseMountTable(kMounts);
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t[6].device, "/dev/sdb1");
  EXPECT_EQ(t[6].mountPoint, "/mnt/card reader");
  EXPECT_EQ(t[6].fsType, "vfat");
  EXPECT_EQ(t[7].mountPoint, "/media/user/CAM\\SD");
  EXPECT_EQ(UnescapeMountField("a\\011b\\012c"), "a\tb\nc");
  EXPECT_EQ(UnescapeMountField("trailing\\04"), "trailing\\04");  // cut escape kept as it is
  EXPECT_EQ(UnescapeMountField("\\400"), "\\400");                // not a byte
}

TEST(DrivesRules, DiskNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"/dev/sdb1", "sdb"},         {"/dev/sdb", "sdb"},         {"/dev/mmcblk0p1", "mmcblk0"},
      {"/dev/mmcblk0", "mmcblk0"},  {"/dev/nvme0n1p2", "nvme0n1"}, {"/dev/sr0", "sr0"},
      {"/dev/vdc12", "vdc"},        {"tmpfs", ""},               {"/dev/mapper/root", ""},
  };
  // The partition number is cut: trailing digits after sd or vd names, a p suffix after mmcblk and
  // nvme names; sr0 stays whole, and anything but a plain /dev device gives an empty name.
  for (const auto& [device, disk] : cases) EXPECT_EQ(BlockDiskName(device), disk) << device;
}

TEST(DrivesRules, RemovableVolumesInAStableOrder) {
  const std::vector<std::string> v = RemovableVolumes(ParseMountTable(kMounts), Removable());
  // Sorted as plain strings: /media before /mnt, and the space in "card reader" before "stick".
  EXPECT_EQ(v, (std::vector<std::string>{"/media/user/CAM\\SD", "/mnt/card reader", "/mnt/stick"}));
}

TEST(DrivesRules, CardSearch) {
  const std::vector<MountEntry> t = ParseMountTable(kMounts);
  struct Case {
    const char* name;
    std::map<std::string, std::vector<std::string>> roots;
    std::optional<std::string> card;
  } cases[] = {
      {"card in the reader, stick without camera folders",
       {{"/mnt/stick", {"Music", "Photos"}}, {"/mnt/card reader", {"DCIM", "EVGS"}}},
       "/mnt/card reader"},
      {"two cards: the first in order", {{"/mnt/stick", {"NOML"}}, {"/media/user/CAM\\SD", {"EVSW"}}},
       "/media/user/CAM\\SD"},
      {"names are compared exactly", {{"/mnt/stick", {"noml", "EVGS2", "Evsw"}}}, std::nullopt},
      {"camera folders on the system disk do not count", {{"/", {"NOML"}}, {"/boot/efi", {"EVGS"}}}, std::nullopt},
      {"no card", {}, std::nullopt},
  };
  // A card is a removable volume whose root holds a camera folder name spelled exactly; with two,
  // the first in the sorted order wins.
  for (const Case& c : cases) EXPECT_EQ(FindCardVolume(t, Removable(), Folders(c.roots)), c.card) << c.name;
  EXPECT_EQ(FindCardVolume({}, Removable(), Folders({{"/", {"NOML"}}})), std::nullopt);
}

TEST(DrivesRules, MountPointOfAPath) {
  const std::vector<MountEntry> t =
      ParseMountTable(std::string(kMounts) + "/dev/sdd1 /mnt/card\\0402 vfat rw 0 0\n/dev/sde1 /home ext4 rw 0 0\n");
  const std::pair<const char*, const char*> cases[] = {
      {"/mnt/card reader/NOML/a.mp4", "/mnt/card reader"},
      {"/mnt/card 2/EVGS/x.mp4", "/mnt/card 2"},
      {"/mnt/card/NOML/x.mp4", "/"},  // "/mnt/card" is no mount point: components count, not prefixes
      {"/home/user/clips/x.mp4", "/home"},
      {"/homework/x.mp4", "/"},
      {"/boot/efi", "/boot/efi"},
      {"/", "/"},
      {"relative/x.mp4", ""},
  };
  // Whole path components must match, so /homework falls to /; a relative path gives an empty
  // result and an empty table gives /.
  for (const auto& [path, mount] : cases) EXPECT_EQ(MountPointOf(t, path), mount) << path;
  EXPECT_EQ(MountPointOf({}, "/any/where"), "/");
}

TEST(DrivesRules, SystemLookUpsFollowTheTestTable) {
  SetMountTableForTests("/dev/sdz1 /tmp/not-a-real-card vfat rw 0 0\n",
                        [](const MountEntry& e) { return e.device == "/dev/sdz1"; });
  EXPECT_EQ(SystemMountPointOf("/tmp/not-a-real-card/NOML/a.mp4"), "/tmp/not-a-real-card");
  EXPECT_TRUE(SystemIsRemovable({"/dev/sdz1", "/tmp/not-a-real-card", "vfat"}));
  // The empty table brings back the system one, so later tests do not see the table set here.
  SetMountTableForTests("");
  EXPECT_FALSE(SystemMountTable().empty());  // the real /proc/self/mounts again
}

}  // namespace
