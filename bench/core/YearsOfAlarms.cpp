// The year-of-alarms simulation at length: ten years by default, in every
// zone the test uses and more, several seeds each, sounds awaited and queued,
// with steps and suspends. Prints one line of figures per run and exits with
// 1 when any run found a fault.
//
//   bench_years_of_alarms [years] [seeds] [alarms]
#include "AlarmSimulation.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    const int years = argc > 1 ? std::atoi(argv[1]) : 10;
    const int seeds = argc > 2 ? std::atoi(argv[2]) : 3;
    const int alarms = argc > 3 ? std::atoi(argv[3]) : 1000;
    const char* zones[] = {"America/New_York",    "Europe/Berlin",   "America/Havana",
                           "Australia/Sydney",    "Asia/Kolkata",    "Pacific/Chatham",
                           "Australia/Lord_Howe", "America/Santiago"};
    bool faults = false;
    for (const char* zone : zones) {
        for (int seed = 1; seed <= seeds; ++seed) {
            dormix::test::SimulationOptions options;
            options.zone = zone;
            options.seed = static_cast<std::uint32_t>(seed) * 7919;
            options.alarms = alarms;
            options.days = years * 365 + years / 4;
            options.startYear = 2020;
            options.blockingSounds = seed % 2 == 1;
            options.daysPerDisturbance = 3;
            const auto figures = dormix::test::Simulate(options);
            std::cout << dormix::test::Describe(options, figures) << std::endl;
            for (const std::string& fault : figures.faults)
                std::cout << "  " << fault << "\n";
            faults = faults || !figures.faults.empty();
        }
    }
    return faults ? 1 : 0;
}
