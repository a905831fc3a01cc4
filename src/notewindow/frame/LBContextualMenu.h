#pragma once

#include "platform/Controls.h"

/// The contextual menu of a to-do list: a run-time filled contextual menu
/// that remembers the list cell it was last opened on.
class LBContextualMenu : public platform::ContextualMenu {
    Q_OBJECT
public:
    explicit LBContextualMenu(QObject* parent = nullptr) : platform::ContextualMenu(parent) { }

    qint32 Row = 0;     ///< the list row the menu was opened on, -1 for none
    qint32 Column = 0;  ///< the list column of that click, -1 for none
};
