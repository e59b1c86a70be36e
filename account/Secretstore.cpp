/*
 * Keeps one secret per account name behind a common interface, with the backing chosen when the
 * program is built. The keychain store turns the library's asynchronous jobs into blocking calls
 * through runJob, which spins a local event loop. The memory store is a plain map that lives as
 * long as its object.
 */
#include "account/Secretstore.h"

#include <QEventLoop>
#include <QTimer>

#ifdef VT_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace {

const QString kService = QStringLiteral("Veltrane8");

#ifdef VT_HAVE_KEYCHAIN
// Runs a keychain job to its end, at most a few seconds (a desktop without a secret service
// answers with an error at once).
bool runJob(QKeychain::Job &job)
{
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    // Without a secret store the job is to fail, not fall back to storing the secret as plain
    // text.
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context, so a timer still pending when the job ends goes away with
    // the loop.
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    job.start();
    // Clicks and keys are held back, so the user cannot re-enter the caller during the wait.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return job.error() == QKeychain::NoError;
}

class TKeychainStore : public TSecretStore {
public:
    bool save(const QString &account, const QString &secret) override
    {
        QKeychain::WritePasswordJob job(kService);
        job.setKey(account);
        job.setTextData(secret);
        return runJob(job);
    }
    std::optional<QString> load(const QString &account) override
    {
        QKeychain::ReadPasswordJob job(kService);
        job.setKey(account);
        if (!runJob(job))
            return std::nullopt;
        return job.textData();
    }
    void erase(const QString &account) override
    {
        QKeychain::DeletePasswordJob job(kService);
        job.setKey(account);
        runJob(job);
    }
};
#endif

class TNoSecretStore : public TSecretStore {
public:
    bool save(const QString &, const QString &) override { return false; }
    std::optional<QString> load(const QString &) override { return std::nullopt; }
    void erase(const QString &) override {}
};

} // namespace

std::unique_ptr<TSecretStore> MakeDesktopSecretStore()
{
#ifdef VT_HAVE_KEYCHAIN
    return std::make_unique<TKeychainStore>();
#else
    return std::make_unique<TNoSecretStore>();
#endif
}

bool TMemorySecretStore::save(const QString &account, const QString &secret)
{
    Secrets[account] = secret;
    return true;
}

std::optional<QString> TMemorySecretStore::load(const QString &account)
{
    const auto it = Secrets.find(account);
    // An unknown account gives nullopt, which stays distinct from a stored empty secret.
    if (it == Secrets.end())
        return std::nullopt;
    return it->second;
}

void TMemorySecretStore::erase(const QString &account)
{
    Secrets.erase(account);
}
