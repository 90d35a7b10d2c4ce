#include "host/Global.hpp"

#include <stdexcept>
#include <string>

#include "host/TimerSchedule.hpp"
#include "logging/LogHelper.hpp"
#include "logging/ThreadExtension.hpp"
#include "platform/timer/PeriodicTimer.hpp"

namespace Valdrome {

namespace {

Configs::Config LoadConfig() {
    auto config = Configs::Config::Load("./Configs/config.vdcfg");
    if (!config) throw std::runtime_error("Cannot load config from file.");
    return *std::move(config);
}

}  // namespace

Global& Global::Instance() {
    // A function-local static: one construction, concurrent first accesses wait for it, and a
    // constructor that throws leaves the next access to try again.
    static Global* instance = new Global();  // lives until the process ends, like the process state
    return *instance;
}

Global::Global() : Config(LoadConfig()) {
    Utilities::LogHelper::Configure();
    if (!Config.FileSource)
        throw std::invalid_argument("The configuration member FileSource is null.");
    FileCaches = std::make_unique<Caches::FileCacheCollection>(*Config.FileSource, "./database.vddb");
    const TimerSchedule schedule = MakeTimerSchedule(Config.FlushInterval, Config.FlushInterval);
    // Ticks run on pool workers, and their log lines name them so.
    ScheduleTimer = std::make_unique<Platform::PeriodicTimer>([this] { ScheduleCallback(); }, schedule.DueTime,
                                                              schedule.Period, Utilities::ThreadExtension::MarkAsWorker);
}

Global::~Global() = default;

bool Global::SaveDatabase() {
    bool saved = FileCaches->SaveDatabase("./database.vddb");
    Utilities::LogHelper::Log("Global", "Trace", std::string("SaveDatabase=") + (saved ? "True" : "False"));
    return saved;
}

void Global::ScheduleCallback() {
    Utilities::LogHelper::LogSchedule("Global", "Trace", "Schedule start.");
    SaveDatabase();
    Utilities::LogHelper::LogSchedule("Global", "Trace", "Schedule end.");
}

void Global::Dispose() {
    if (ScheduleTimer) ScheduleTimer->Stop();
    FileCaches->Dispose();
    Utilities::LogHelper::Shutdown();
}

}  // namespace Valdrome
