#include "endpoints/AnswerDocuments.hpp"

#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "endpoints/BuildVersion.hpp"
#include "platform/time/CivilDate.hpp"

namespace Valdrome::Routes {

DataClasses::ServiceInformation AnswerDocuments::MakeServiceInformation() {
    DataClasses::ServiceInformation information;
    information.Name = std::string("Valdrome");
    information.Version = BuildVersion::Informational();
    information.Time = FormatTime(DateTimeOffset::Now());
    return information;
}

DataClasses::CommandResult AnswerDocuments::MakeCommandResult(std::string command, bool success, Text message) {
    return DataClasses::CommandResult{std::move(command), success, std::move(message)};
}

std::string AnswerDocuments::FormatTime(const DateTimeOffset& value) {
    const int64_t days = value.Ticks / TicksPerDay;  // clock ticks are never negative
    const int64_t ofDay = value.Ticks - days * TicksPerDay;
    const int64_t seconds = ofDay / TicksPerSecond;
    const CivilDate::Date date = CivilDate::FromDays(days);
    const int offset = std::abs(value.OffsetMinutes);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:07}{}{:02}:{:02}", date.Year, date.Month, date.Day,
                       seconds / 3600, seconds / 60 % 60, seconds % 60, ofDay % TicksPerSecond,
                       value.OffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
}

}  // namespace Valdrome::Routes
