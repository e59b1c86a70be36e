/*
 * Hands out copies of one series or of a whole store, each made under that store's own mutex, so
 * callers can read them without holding a lock.
 */
#include "data/Storecopy.h"

TFullsxSeries CopyFullsxSeries(const TMainData &d, const std::string &productKey)
{
    std::lock_guard<std::mutex> lock(d.FullsxStoreLock);
    auto it = d.FullsxStore.find(productKey);
    // The returned copy is complete before the guard releases the mutex.
    return it == d.FullsxStore.end() ? TFullsxSeries{} : it->second;
}

TCc10Series CopyCc10Series(const TMainData &d, const std::string &productKey)
{
    std::lock_guard<std::mutex> lock(d.Cc10StoreLock);
    auto it = d.Cc10Store.find(productKey);
    return it == d.Cc10Store.end() ? TCc10Series{} : it->second;
}

TFullsxStore CopyFullsxStore(const TMainData &d)
{
    std::lock_guard<std::mutex> lock(d.FullsxStoreLock);
    return d.FullsxStore;
}

TCc10Store CopyCc10Store(const TMainData &d)
{
    std::lock_guard<std::mutex> lock(d.Cc10StoreLock);
    return d.Cc10Store;
}
