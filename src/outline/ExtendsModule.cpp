/*
 * Writes the current time or date into the cell being edited. If no cell is active, NotNil fails
 * first and nothing is stamped.
 */
#include "outline/DoubleClickLB.h"
#include "outline/Stamps.h"

#include "platform/Failures.h"

namespace ExtendsModule {

void StampTime(DoubleClickLB& list)
{
    outline::StampInto(*platform::NotNil(list.ActiveCell(), "ActiveCell"), outline::StampKind::Time);
}

void StampDate(DoubleClickLB& list)
{
    outline::StampInto(*platform::NotNil(list.ActiveCell(), "ActiveCell"), outline::StampKind::Date);
}

}  // namespace ExtendsModule
