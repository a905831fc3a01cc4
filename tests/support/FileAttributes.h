#pragma once
// What the tests of the file-safety code look at and set of a file
// themselves, through the system and not through the program's code: the
// names in a folder, a file's status, owner, group and permissions, its
// extended attributes, and access-control lists as the system keeps them.

#include "platform/files/FolderItem.h"

#include <QByteArray>
#include <QStringList>

#include <array>
#include <initializer_list>

#include <sys/stat.h>
#include <sys/types.h>

namespace qptest {

/// The files in a folder, hidden ones included.
QStringList namesIn(const platform::FolderItem& folder);

/// The status of `item` itself (of a link, not of what it leads to); ends
/// the test process where it cannot be looked at.
struct stat statusOf(const platform::FolderItem& item);

/// Gives `item` itself (a link, not what it leads to) to `owner` and `group`.
bool giveTo(const platform::FolderItem& item, uid_t owner, gid_t group);

/// Sets the permissions of `item`.
bool setMode(const platform::FolderItem& item, mode_t mode);

/// Sets an extended attribute; errno tells why not.
bool setAttribute(const platform::FolderItem& item, const char* name, const QByteArray& value);

/// An access-control list as the system keeps it in an extended attribute:
/// its entries (kind, permissions, user or group), in the system's order.
QByteArray accessList(std::initializer_list<std::array<quint32, 3>> entries);
/// The kinds of an access-control list's entries, and the id of those that
/// name nobody.
enum AccessListKind : quint32 {
    kOwner = 1,
    kUser = 2,
    kOwningGroup = 4,
    kGroup = 8,
    kMask = 0x10,
    kOthers = 0x20,
};
constexpr quint32 kNoId = 0xffffffff;

}  // namespace qptest
