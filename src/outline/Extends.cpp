/*
 * Stamps the current time or date into the list's cell being edited. With no active cell, NotNil
 * fails before anything is written.
 */
#include "outline/DoubleClickLB.h"
#include "outline/Stamps.h"

#include "platform/Failures.h"

namespace ExtendsModule {

void StampTime(DoubleClickLB& list)
{
    Stamps::StampInto(*qp::NotNil(list.ActiveCell(), "ActiveCell"), Stamps::Kind::Time);
}

void StampDate(DoubleClickLB& list)
{
    Stamps::StampInto(*qp::NotNil(list.ActiveCell(), "ActiveCell"), Stamps::Kind::Date);
}

} // namespace ExtendsModule
