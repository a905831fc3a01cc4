#include "notewindow/frame/NoteWindowServices.h"

namespace frame {

namespace {
std::shared_ptr<NoteWindowServices>& installed()
{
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

}  // namespace frame
