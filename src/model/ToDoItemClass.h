#pragma once

#include <QString>

/// The content of one to-do item.
struct ToDoItemClass {
    QString Name;            ///< the row text
    QString Note;            ///< free multi-line note text
    bool Completed = false;  ///< the check box
};
