/*
 * Maps each type to its factory and cached instance, builds each on first resolve, and records
 * creation order so reset() can destroy newest first.
 */
#include "shared/config/service_locator.h"

#include <QtGlobal>

ServiceLocator &ServiceLocator::instance()
{
    static ServiceLocator locator;
    return locator;
}

void ServiceLocator::add(std::type_index type, std::function<std::shared_ptr<void>()> factory)
{
    // Registering a type twice is a wiring error, caught in debug builds.
    Q_ASSERT(!m_entries.contains(type));
    m_entries[type] = Entry{std::move(factory), nullptr, false};
}

void *ServiceLocator::resolve(std::type_index type)
{
    const auto it = m_entries.find(type);
    if (it == m_entries.end())
        qFatal("ServiceLocator: %s is not registered", type.name());
    Entry &entry = it->second;
    if (!entry.instance) {
        // A cycle among constructors would recurse forever; it is a wiring bug.
        if (entry.creating)
            qFatal("ServiceLocator: dependency cycle through %s", type.name());
        entry.creating = true;
        auto created = entry.factory();
        // The factory may have looked up other services; the map holds stable references.
        Entry &same = m_entries.at(type);
        same.creating = false;
        same.instance = created;
        m_created.push_back(std::move(created));
    }
    return m_entries.at(type).instance.get();
}

QCoro::Task<> ServiceLocator::allReady()
{
    // Moved out first, so tasks registered while these are awaited stay queued for a later call.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto &task : pending)
        co_await task;
}

void ServiceLocator::reset()
{
    m_pending.clear();
    // The map lets go first, so m_created holds the last reference and each pop destroys a
    // service, newest first.
    for (auto &[type, entry] : m_entries)
        entry.instance.reset();
    while (!m_created.empty())
        m_created.pop_back();
    m_entries.clear();
}
