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

namespace platform {

class InstanceChannel {
public:
    enum class Request : quint8 {
        Open = 1,   ///< open the files sent along
        Raise = 2,  ///< come to the front
    };
    /// Called on the event loop for each request taken; `paths` holds only
    /// absolute paths.
    using RequestHandler = std::function<void(Request request, const QStringList& paths)>;

    virtual ~InstanceChannel() = default;

    /// Listens on the socket file `socketPath`, replacing a socket file left
    /// there (the caller holds the lock that makes it the one instance, and
    /// the socket's folder is reachable by this user only). Listening ends
    /// when the channel goes.
    virtual bool listen(const QString& socketPath, RequestHandler handler) = 0;

    enum class Delivery {
        Taken,     ///< the running instance took the request
        NoAnswer,  ///< no instance listens, or it did not take the request in time
        TooLarge,  ///< the paths are more than one request may carry (nothing was sent)
    };

    /// Sends a request, with however many paths, to the instance listening
    /// on `socketPath` and waits up to `timeoutMs` until it is taken.
    virtual Delivery send(const QString& socketPath, Request request, const QStringList& paths,
                          int timeoutMs) = 0;

    /// Why the last listen() failed, or why the last request was too large.
    virtual QString errorString() const = 0;
};

/// The module's one exported function: a new channel, owned by the caller.
using MakeInstanceChannel = InstanceChannel* (*)();
constexpr const char* kMakeInstanceChannelSymbol = "quillpadsMakeInstanceChannel";

}  // namespace platform
