#pragma once
// The process-wide state: the configuration, the file caches and the schedule timer.
#include <memory>

#include "cache/FileCacheCollection.hpp"
#include "config/Config.hpp"

namespace Valdrome {

namespace Platform { class PeriodicTimer; }

class Global {
public:
    // The one instance; the first access constructs it (loads the configuration, configures the
    // log files, builds the file caches, starts the timer) and throws when any of that fails.
    static Global& Instance();

    bool SaveDatabase();
    void ScheduleCallback();
    // The final save and the log shutdown; called once after the host has stopped.
    void Dispose();

    std::unique_ptr<Platform::PeriodicTimer> ScheduleTimer;
    Configs::Config Config;
    std::unique_ptr<Caches::FileCacheCollection> FileCaches;

private:
    Global();
    ~Global();
};

}  // namespace Valdrome
