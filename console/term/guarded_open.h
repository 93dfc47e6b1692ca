// SPDX-License-Identifier: MIT
// Opening the count file's path on a POSIX system the way the kernel guards
// shared directories: the path walked one name at a time, each link checked
// before it is followed.
#pragma once

#include <sys/types.h>

namespace posix_file {

// ::open, guarded as the kernel guards it where fs.protected_symlinks and
// fs.protected_regular are on, whatever they are set to: in a sticky
// directory that everyone may write (/tmp), a symlink is followed only when
// the user or the directory's owner owns it, and an existing ordinary file
// is opened only when one of them owns it; else EACCES. Links elsewhere are
// followed as usual.
int system_open(const char* path, int flags, mode_t mode);

}  // namespace posix_file
