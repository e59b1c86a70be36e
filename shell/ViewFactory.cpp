/*
 * Maps class names to creator functions so that views can be made by name; one mutex guards the
 * shared table.
 */
#include "shell/ViewFactory.h"

#include <QHash>
#include <mutex>

namespace vt {

namespace {
struct Registry {
    std::mutex mutex;
    QHash<QString, ViewCreator> creators;
};
Registry &registry()
{
    // Built on first use, so registration works even during static initialisation.
    static Registry r;
    return r;
}
} // namespace

void registerView(const QString &className, ViewCreator creator)
{
    auto &r = registry();
    std::lock_guard lock(r.mutex);
    // Registering a name again replaces its creator.
    r.creators.insert(className, std::move(creator));
}

void unregisterView(const QString &className)
{
    auto &r = registry();
    std::lock_guard lock(r.mutex);
    r.creators.remove(className);
}

bool isViewRegistered(const QString &className)
{
    auto &r = registry();
    std::lock_guard lock(r.mutex);
    return r.creators.contains(className);
}

QStringList registeredViews()
{
    auto &r = registry();
    std::lock_guard lock(r.mutex);
    QStringList names = r.creators.keys();
    // A hash has no stable order, hence the sort.
    names.sort();
    return names;
}

QWidget *createView(const QString &className)
{
    ViewCreator creator;
    {
        auto &r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.creators.constFind(className);
        if (it == r.creators.constEnd())
            return nullptr;
        // Copied so the creator stays valid after unlocking, even if its name is unregistered
        // meanwhile.
        creator = it.value();
    }
    // Outside the lock: a view's constructor may create and register further views.
    return creator ? creator() : nullptr;
}

} // namespace vt
