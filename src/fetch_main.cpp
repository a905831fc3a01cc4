// quillpads-fetch ADDRESS MAX_BYTES TIMEOUT_MS
//
// Fetches one document over https for the program (the version check) and
// prints the outcome on standard output: "ok STATUS", a line feed and the
// document, or "error CODE" and a line feed. An extra certificate authority
// for the request is named by QUILLPADS_UPDATE_CA.

#include "platform/fetch/HttpsFetch.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    bool sizeOk = false;
    bool timeOk = false;
    const qint64 maxBytes = arguments.value(2).toLongLong(&sizeOk);
    const int timeoutMs = arguments.value(3).toInt(&timeOk);
    if (arguments.size() != 4 || !sizeOk || !timeOk || maxBytes < 0 || timeoutMs <= 0) {
        std::fprintf(stderr, "usage: quillpads-fetch ADDRESS MAX_BYTES TIMEOUT_MS\n");
        return 2;
    }

    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    platform::HttpsFetch fetch;
    QObject::connect(&fetch, &platform::HttpsFetch::received, &application,
                     [&](int status, const QByteArray& content) {
                         out.write("ok " + QByteArray::number(status) + '\n');
                         out.write(content);
                         out.flush();
                         application.exit(0);
                     });
    QObject::connect(&fetch, &platform::HttpsFetch::failed, &application, [&](int code) {
        out.write("error " + QByteArray::number(code) + '\n');
        out.flush();
        application.exit(0);
    });
    fetch.get(QUrl(arguments.at(1), QUrl::StrictMode), maxBytes, timeoutMs,
              qEnvironmentVariable("QUILLPADS_UPDATE_CA"));
    return application.exec();
}
