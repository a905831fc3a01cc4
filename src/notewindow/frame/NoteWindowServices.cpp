/*
 * Holds the process-wide NoteWindowServices instance and works out the edge a completed-items
 * drawer opens on.
 */
#include "notewindow/frame/NoteWindowServices.h"

#include "notewindow/frame/NoteWindowClass.h"
#include "platform/Screens.h"

namespace frame {

namespace {
std::shared_ptr<NoteWindowServices>& installed()
{
    // Starts as a do-nothing instance, so current() always has an object to return.
    static std::shared_ptr<NoteWindowServices> services = std::make_shared<NoteWindowServices>();
    return services;
}
}  // namespace

NoteWindowServices& NoteWindowServices::current()
{
    return *installed();
}

std::shared_ptr<NoteWindowServices>
NoteWindowServices::setCurrent(std::shared_ptr<NoteWindowServices> services)
{
    std::shared_ptr<NoteWindowServices> old = std::move(installed());
    installed() = services ? std::move(services) : std::make_shared<NoteWindowServices>();
    return old;
}

DrawerEdge DrawerEdgeFor(const NoteWindowClass& owner, int drawerWidth)
{
    // With no screen the width is 0, the test below holds, and the drawer goes left. Example:
    // screen 1440, window left 1000, width 250, drawer 260: 1000 + 250 + 260 + 20 = 1530 exceeds
    // 1440, so Left.
    const int screenWidth =
        platform::screens().count() > 0 ? platform::screens().availableBounds(0).width() : 0;
    const platform::Window& w = owner.window();
    return screenWidth < w.Left() + w.Width() + drawerWidth + 20 ? DrawerEdge::Left : DrawerEdge::Right;
}

}  // namespace frame
