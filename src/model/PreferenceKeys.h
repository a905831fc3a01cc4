#pragma once
// The program's preference keys, each spelt once, and the readers of those
// that the note windows and the list engine read, each with the one default
// that every reader passes. Every read goes to the preference store at the
// moment it is needed: a changed preference holds at its next use.

#include "model/XMLPreferences.h"

#include <QString>

namespace model {

// ---- the keys ----------------------------------------------------------------------------
inline const QString kAutoAdd = QStringLiteral("AutoAdd");
inline const QString kAutoOpen = QStringLiteral("AutoOpen");
inline const QString kBottomMargin = QStringLiteral("BottomMargin");
inline const QString kDateFormat = QStringLiteral("DateFormat");
inline const QString kDefaultFontPrintSize = QStringLiteral("DefaultFontPrintSize");
inline const QString kDefaultFontSize = QStringLiteral("DefaultFontSize");
inline const QString kDefaultPrintingFont = QStringLiteral("DefaultPrintingFont");
inline const QString kDefaultSaveLocation = QStringLiteral("DefaultSaveLocation");
inline const QString kLastColorSelected = QStringLiteral("LastColorSelected");
inline const QString kLeftMargin = QStringLiteral("LeftMargin");
inline const QString kMainColorList = QStringLiteral("MainColorList");
inline const QString kMsgConsoleWindow = QStringLiteral("MsgConsoleWindow");
inline const QString kOpenFilesFromLastSession = QStringLiteral("OpenFilesFromLastSession");
inline const QString kPrinterSetup = QStringLiteral("PrinterSetup");
inline const QString kPromptOnDelete = QStringLiteral("PromptOnDelete");
inline const QString kPromptOnQuit = QStringLiteral("PromptOnQuit");
inline const QString kRightMargin = QStringLiteral("RightMargin");
inline const QString kSaveAllNotes = QStringLiteral("SaveAllNotes");
inline const QString kTabHandling = QStringLiteral("TabHandling");
inline const QString kTabHandlingNum = QStringLiteral("TabHandlingNum");
inline const QString kTimeFormat = QStringLiteral("TimeFormat");
inline const QString kTopMargin = QStringLiteral("TopMargin");
inline const QString kVersionChecking = QStringLiteral("VersionChecking");
inline const QString kWindowType = QStringLiteral("WindowType");
inline const QString kCheckToMoveFiles = QStringLiteral("v3.2Update_CheckToMoveFiles");

// ---- the readers of the note windows and the list engine -------------------------------------

/// "AutoAdd" (default true): a blank entry row ends every to-do list.
inline bool AutoAdd()
{
    return XMLPreferences::GetPrefBoolean(kAutoAdd, true);
}

/// "PromptOnDelete" (default true): deleting an item asks first.
inline bool PromptOnDelete()
{
    return XMLPreferences::GetPrefBoolean(kPromptOnDelete, true);
}

/// "TabHandling" (default "Tab"): "Tab" inserts a tab character, anything else spaces.
inline QString TabHandling()
{
    return XMLPreferences::GetPrefString(kTabHandling, QStringLiteral("Tab"));
}

/// "TabHandlingNum" (default 5): the number of spaces inserted for a tab.
inline qint32 TabHandlingNum()
{
    return XMLPreferences::GetPrefInteger(kTabHandlingNum, 5);
}

/// "TimeFormat" (default "Short Time"): the form of a time stamp.
inline QString TimeFormat()
{
    return XMLPreferences::GetPrefString(kTimeFormat, QStringLiteral("Short Time"));
}

/// "DateFormat" (default "Abbreviated Date"): the form of a date stamp.
inline QString DateFormat()
{
    return XMLPreferences::GetPrefString(kDateFormat, QStringLiteral("Abbreviated Date"));
}

/// "DefaultFontSize" (default 10): the point size of a note's list and note text.
inline qint32 DefaultFontSize()
{
    return XMLPreferences::GetPrefInteger(kDefaultFontSize, 10);
}

/// "LastColorSelected" (default 0): the colour list entry of the next colour note.
inline qint32 LastColorSelected()
{
    return XMLPreferences::GetPrefInteger(kLastColorSelected, 0);
}

}  // namespace model
