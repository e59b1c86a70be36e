#include "tools/demodata/DemoUserDb.h"

bool writeDemoUserDb(const QString &path, const QString &serverHost, int httpPort, QString *error)
{
    Q_UNUSED(path);
    Q_UNUSED(serverHost);
    Q_UNUSED(httpPort);
    if (error)
        *error = QStringLiteral("demo user database not built yet");
    return false;
}
