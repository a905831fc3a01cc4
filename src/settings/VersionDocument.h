#pragma once
// The version document that the program's web server publishes: the build
// number of the newest release, the addresses of its download pages and its
// change list. This file reads it and prepares what of it may be shown or
// opened; VersionCheckSocket fetches it.
//
//   <quillpads>
//     <version>42</version>
//     <macosxurl>https://quillpads.example/download/</macosxurl>
//     <changes>* Faster start-up * New colours</changes>
//   </quillpads>
//
// Only the root's direct child elements count, names compared without regard
// to case; an element's value is the value of its first child node, and of
// repeated elements the last one with a value wins.

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace settings {

struct VersionDocument {
    /// The newest build number; 0 when missing or not a number.
    qint32 version = 0;
    QString macosxurl;  ///< the download page
    QString macosppcurl;
    QString macos9url;
    QString windowsurl;
    QString changes;  ///< the change list, items marked with "*"
};

/// Reads a version document (whitespace-only text dropped). Throws
/// platform::XmlException when the content is not well-formed XML.
VersionDocument ReadVersionDocument(const QByteArray& content);

/// The longest change list shown, in characters and in lines.
inline constexpr int kMaxChangesLength = 2000;
inline constexpr int kMaxChangesLines = 30;

/// The change list as the newer-version alert shows it, as plain text: every
/// "*" becomes a bullet, line endings become the platform's, other control
/// characters are dropped, and a longer list is cut (ending in "…").
QString ChangesForDisplay(const QString& changes);

/// The address of a download page when it is a valid absolute https address
/// with a host (and no user name); an empty address otherwise.
QUrl DownloadAddress(const QString& text);

}  // namespace settings
