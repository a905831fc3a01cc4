#pragma once
// The failure classes the program throws and catches. A handler catches the
// classes it expects; whatever escapes every handler reaches the application's
// unhandled-failure hook through FailureGuard (see Application.h).

#include "platform/CallStack.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <string>

namespace platform {

class Failure : public std::exception {
public:
    explicit Failure(QString message = {})
        : m_message(std::move(message)), m_utf8(m_message.toStdString()), m_stack(CallStack(1))
    { }
    const char* what() const noexcept override { return m_utf8.c_str(); }
    const QString& message() const { return m_message; }
    /// The name of the failure class as the console shows it.
    virtual QString className() const { return QStringLiteral("RuntimeException"); }
    /// The calls that led to the failure, innermost first, taken when it was made.
    const QStringList& Stack() const { return m_stack; }

private:
    QString m_message;
    std::string m_utf8;
    QStringList m_stack;
};

/// A member access through a missing object.
class NilObjectException : public Failure {
public:
    using Failure::Failure;
    QString className() const override { return QStringLiteral("NilObjectException"); }
};

/// An index outside a sequence.
class OutOfBoundsException : public Failure {
public:
    using Failure::Failure;
    QString className() const override { return QStringLiteral("OutOfBoundsException"); }
};

/// A value of the wrong kind.
class IllegalCastException : public Failure {
public:
    using Failure::Failure;
    QString className() const override { return QStringLiteral("IllegalCastException"); }
};

/// A document that is not well-formed XML.
class XmlException : public Failure {
public:
    XmlException(QString message, int line, QString node)
        : Failure(std::move(message)), m_line(line), m_node(std::move(node))
    { }
    QString className() const override { return QStringLiteral("XmlException"); }
    int line() const { return m_line; }
    const QString& node() const { return m_node; }

private:
    int m_line = 0;
    QString m_node;
};

/// Throws NilObjectException when the pointer is null; returns it otherwise.
template <typename T> T* NotNil(T* pointer, const char* what = "object")
{
    if (!pointer)
        throw NilObjectException(QString::fromUtf8(what) + QStringLiteral(" is nil"));
    return pointer;
}

}  // namespace platform
