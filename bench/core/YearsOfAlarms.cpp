// The year-of-alarms simulation at length: ten years by default, in every
// zone the test uses and more, several seeds each, sounds awaited and queued,
// with steps and suspends. Prints one line of figures per run and exits with
// 1 when any run found a fault.
//
//   bench_years_of_alarms [years [seeds [alarms [zone [sound-ms [days-per-disturbance]]]]]]
//
// A zone, a sound length (every alarm's) or a rate of steps and suspends
// given on the command line replaces the default mix; a rate of 0 runs
// without them.
#include "AlarmSimulation.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const int years = argc > 1 ? std::atoi(argv[1]) : 10;
    const int seeds = argc > 2 ? std::atoi(argv[2]) : 3;
    const int alarms = argc > 3 ? std::atoi(argv[3]) : 1000;
    std::vector<const char*> zones{"America/New_York",    "Europe/Berlin",   "America/Havana",
                                   "Australia/Sydney",    "Asia/Kolkata",    "Pacific/Chatham",
                                   "Australia/Lord_Howe", "America/Santiago"};
    if (argc > 4)
        zones = {argv[4]};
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
            options.daysPerDisturbance = argc > 6 ? std::atoi(argv[6]) : 3;
            if (argc > 5) {
                options.soundsMs = {std::atoll(argv[5])};
                options.blockingSounds = true;
            }
            const auto figures = dormix::test::Simulate(options);
            std::cout << dormix::test::Describe(options, figures) << std::endl;
            for (const std::string& fault : figures.faults)
                std::cout << "  " << fault << "\n";
            faults = faults || !figures.faults.empty();
        }
    }
    return faults ? 1 : 0;
}
