/*
 * Keeps its entries as plain text, with "-" marking a separator. On Open, Chooser picks the entry
 * when it is set; otherwise a QMenu pops up at the cursor.
 */
#include "outline/LBContextualMenu.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

LBContextualMenu::LBContextualMenu(QObject* parent) : QObject(parent) {}

void LBContextualMenu::DeleteAllRows() { m_entries.clear(); }

void LBContextualMenu::AddRow(const QString& text) { m_entries.append(text); }

void LBContextualMenu::AddSeparator() { m_entries.append(QStringLiteral("-")); }

void LBContextualMenu::Open(QWidget* parent)
{
    std::optional<QString> chosen;
    if (Chooser) {
        chosen = Chooser(*this);
    } else {
        QMenu menu(parent);
        for (const QString& entry : std::as_const(m_entries)) {
            if (entry == QLatin1String("-"))
                menu.addSeparator();
            else
                menu.addAction(entry);
        }
        if (QAction* action = menu.exec(QCursor::pos()))
            chosen = action->text();
    }
    // A dismissed menu, or a Chooser that returns nothing, never reaches Action.
    if (chosen && Action)
        Action(*chosen);
}
