#pragma once
// The local socket between the running instance of the program and a later
// launch. A later launch sends its request (files to open, or a request to
// come to the front); the running instance takes it and answers that it did.
//
// It is built as a module of its own (quillpads-instance.so) and loaded when
// it is first needed: the socket library it uses, with its proxy and Kerberos
// libraries, is then not loaded while the program puts up its first window.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace platform {

/// The paths of a request a later launch handed over: only absolute paths.
/// The request stays charged to the memory budget of the requests
/// (InstanceChannel::Limits) for as long as a copy of the pointer lives:
/// whoever keeps the paths to open them later keeps them through it, and
/// lets it go once they are opened.
using HandedPaths = std::shared_ptr<const QStringList>;

class InstanceChannel {
public:
    enum class Request : quint8 {
        Open = 1,   ///< open the files sent along
        Raise = 2,  ///< come to the front
    };
    /// Called on the event loop for each request taken.
    using RequestHandler = std::function<void(Request request, const HandedPaths& paths)>;

    virtual ~InstanceChannel() = default;

    /// What the listening side holds and how long it waits.
    struct Limits {
        /// A later launch that sends nothing for this long is dropped.
        int silentCallerMs = 10000;
        /// A request must be whole within this long of its connection,
        /// however steadily it trickles in.
        int requestMs = 120000;
        /// The memory that requests may hold at once, for all later launches
        /// together: a frame's bytes from its header until it is decoded,
        /// then the paths taken from it until the request has been handed on
        /// and the last copy of its HandedPaths has gone (when the handler
        /// returns or throws, unless it keeps the paths: requests that wait
        /// to be opened stay charged). One launch's request alone may hold
        /// no more (a launch says so before it sends). Besides, the listening
        /// side holds only what it reads ahead from each caller and, for a
        /// moment, the strings of the one frame it decodes.
        qint64 requestMemoryBytes = 256 * 1024 * 1024;
    };
    /// Sets the listening side's limits (before listen(); the defaults are
    /// the program's). send() holds a request to the same memory budget.
    virtual void setLimits(const Limits& limits) = 0;

    /// Listens on `socketDescriptor`: a Unix-domain stream socket, bound to
    /// its file and listening already (the caller made it, in a folder that
    /// only this user can write, and holds the lock that makes it the one
    /// instance). The channel owns the descriptor from here on, whether it
    /// listens or not; the socket's file stays the caller's to remove. Only
    /// processes of this user are heard. Listening ends when the channel goes.
    virtual bool listen(int socketDescriptor, RequestHandler handler) = 0;

    enum class Delivery {
        Taken,     ///< the running instance took the request
        NoAnswer,  ///< no instance listens, it stopped taking the request, or it closed the connection
        TooLarge,  ///< the paths are more than one request may carry (nothing was sent)
    };

    /// Sends a request, with however many paths, to the instance listening
    /// on `socketPath` and waits until it is taken: as long as the instance
    /// takes what is sent, and no more than `stallMs` while nothing moves.
    virtual Delivery send(const QString& socketPath, Request request, const QStringList& paths,
                          int stallMs) = 0;

    /// Why the last listen() failed, or why the last request was too large.
    virtual QString errorString() const = 0;
};

/// The module's one exported function: a new channel, owned by the caller.
using MakeInstanceChannel = InstanceChannel* (*)();
constexpr const char* kMakeInstanceChannelSymbol = "quillpadsMakeInstanceChannel";

}  // namespace platform
