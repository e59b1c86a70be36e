#pragma once
#include <QString>

// The demo account that the demo user database holds (a development fixture, not a secret).
inline constexpr const char *kDemoUserName = "demo";
inline constexpr const char *kDemoPassword = "demo8888";

// Writes the demo user database (accounts, server lines, news, articles, model parameters)
// as an SQLite file at `path`, with server lines pointing at the local data server
// (`serverHost`, its HTTP file port `httpPort`). Needs Qt6::Sql and Qt6::Network.
// Returns false with `error` set when the file cannot be written.
bool writeDemoUserDb(const QString &path, const QString &serverHost, int httpPort, QString *error);
