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
// claim_folder: a folder that another process holds raises
// "Error KESTRIN/3  Folder in use by another run" (DOS Error 32), Quit/Retry;
// "Retry" tries again. A folder that cannot be locked at all (a file system
// without locks) is run without the lock.
#pragma once

#include <filesystem>

namespace kestrin {

struct Run;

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

// Takes run.folder for the run, through the error report when it is held.
void claim_folder(Run& run);

}  // namespace kestrin
