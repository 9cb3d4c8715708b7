#pragma once

// Contract: the process-wide service locator. Services are registered once at start-up,
// in a fixed order, as lazy singletons (built on their first lookup, their dependencies
// looked up in their constructors) or as asynchronous singletons (built at registration,
// then an initialisation coroutine runs; allReady() completes when every one finished).
// Every lookup of a type returns the same instance for the whole run. The locator owns
// the instances and destroys them in reverse order of creation in reset(), which main()
// calls before the application object goes away. UI thread only.

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <qcoro/qcorotask.h>

class ServiceLocator
{
public:
    static ServiceLocator &instance();

    template<typename T>
    void registerLazySingleton(std::function<T *()> factory)
    {
        add(typeid(T),
            [factory]() -> std::shared_ptr<void> { return std::shared_ptr<T>(factory()); });
    }

    // The factory builds the object; init() then runs on it before the locator is ready.
    template<typename T>
    void registerSingletonAsync(std::function<T *()> factory,
                                std::function<QCoro::Task<>(T &)> init)
    {
        add(typeid(T),
            [factory]() -> std::shared_ptr<void> { return std::shared_ptr<T>(factory()); });
        auto &instance = get<T>();
        m_pending.push_back(init(instance));
    }

    template<typename T>
    T &get()
    {
        return *static_cast<T *>(resolve(typeid(T)));
    }

    template<typename T>
    bool isCreated() const
    {
        const auto it = m_entries.find(typeid(T));
        return it != m_entries.end() && it->second.instance;
    }

    template<typename T>
    bool isRegistered() const
    {
        return m_entries.contains(typeid(T));
    }

    QCoro::Task<> allReady();

    // Destroys every instance (newest first) and forgets every registration.
    void reset();

private:
    struct Entry
    {
        std::function<std::shared_ptr<void>()> factory;
        std::shared_ptr<void> instance;
        bool creating = false;
    };

    void add(std::type_index type, std::function<std::shared_ptr<void>()> factory);
    void *resolve(std::type_index type);

    std::unordered_map<std::type_index, Entry> m_entries;
    std::vector<std::shared_ptr<void>> m_created; // in order of creation
    std::vector<QCoro::Task<>> m_pending;
};

// Shorthand for ServiceLocator::instance().get<T>().
template<typename T>
T &service()
{
    return ServiceLocator::instance().get<T>();
}
