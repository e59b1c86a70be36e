#pragma once
#include <QString>

// Writes the demo user database (accounts, server lines, news, articles, model parameters)
// as an SQLite file at `path`, with server lines pointing at the local data server.
// Returns false with `error` set when the file cannot be written.
bool writeDemoUserDb(const QString &path, const QString &serverHost, int httpPort, QString *error);
