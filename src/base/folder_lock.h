// One run at a time in a folder. Two runs in one folder share its working
// files (geo2.txt, the spool temp.txt, temp.dbf, the .new files of the
// copy-outs) and the second would rewrite them under the first, or append
// network.txt to the layers twice; the table locks alone do not keep them
// apart, since a run holds no table in many of its stages.
//
// So a run takes an exclusive lock (flock) on the folder itself before it
// writes anything and holds it until the program ends; the system lets it go
// when the process ends, however it ends. No file is added to the folder.
//
// The driver reports a folder that another process holds (run/driver.h);
// kestrin-export and kestrin-import take the lock too, so that they never
// read or write a folder while a run works in it.
#pragma once

#include <filesystem>

namespace kestrin {

class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // 0 when the lock is held (now or already), EWOULDBLOCK when another
  // process holds it, else the OS code of the failure.
  int take(const std::filesystem::path& dir);

 private:
  int fd_ = -1;  // the folder, open while the lock is held
};

}  // namespace kestrin
