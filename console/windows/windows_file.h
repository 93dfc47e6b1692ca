// SPDX-License-Identifier: MIT
// The count file on Windows: opened under its UTF-16 name, binary, each batch
// written as one WriteFile, shared for reading only while open.
#pragma once

#include "console/file.h"

namespace windows_file {

// Takes over a C runtime descriptor already open for writing; its close()
// closes it. nullptr for a negative descriptor.
con_file_ptr adopt(int fd);

}  // namespace windows_file
