#pragma once
// Where a remembered password is kept: the desktop's secret store (QtKeychain), never the
// settings file. Without a secret store nothing is remembered.
#include <QString>
#include <map>
#include <memory>
#include <optional>

class TSecretStore {
public:
    virtual ~TSecretStore() = default;
    // False when no secret store took it.
    virtual bool save(const QString &account, const QString &secret) = 0;
    virtual std::optional<QString> load(const QString &account) = 0;
    virtual void erase(const QString &account) = 0;
};

// The desktop's secret store when the build has QtKeychain, else a store that keeps nothing.
std::unique_ptr<TSecretStore> MakeDesktopSecretStore();

// Keeps secrets in memory only (tests, and a session without a desktop store).
class TMemorySecretStore : public TSecretStore {
public:
    bool save(const QString &account, const QString &secret) override;
    std::optional<QString> load(const QString &account) override;
    void erase(const QString &account) override;

private:
    std::map<QString, QString> Secrets;
};
