#pragma once
// A FAT disk for the tests: a small disk image mounted through FUSE
// (fusefat), as a memory stick formatted for any system is. It ignores
// letter case in names and keeps no permissions, owners or extended
// attributes.

#include "Mounts.h"

#include <QString>

namespace qptest {

class FatDisk : public FuseMount {
public:
    /// Makes the image `image` and mounts it at `at` (made when missing), in
    /// the test's own mount namespace (OwnMountNamespace). problem() says
    /// why not, when it cannot be: no root, no FUSE, the tools missing.
    FatDisk(const QString& image, const QString& at);
};

}  // namespace qptest
