// Where the program's files live: everything sits beside the executable.
#pragma once

#include <QtGlobal>

#include <string>

namespace dormix {

// Full path of the running executable (resolved /proc/self/exe); empty when
// it cannot be found (/proc unreadable, a path longer than PATH_MAX).
std::string ExeFileName();
// The executable's directory, without a trailing "/" (empty for the root).
// Throws Exception(kNoExeDirectoryMessage) when the executable's path cannot
// be found: the program's files would otherwise land in the root folder.
std::string ExeDirectory();
inline constexpr const char* kNoExeDirectoryMessage = QT_TRANSLATE_NOOP(
    "Exception", "Dormix cannot find the folder it was started from, where it keeps its alarms "
                 "(Dormis.ini) and settings (Dormix.ini). Start it from a folder whose full "
                 "path is shorter than the system allows");
// <exe dir>/Sounds/ding.wav
std::string DefaultSoundFile();
// The alarm file (Dormis.ini) and the settings file (Dormix.ini) in
// `directory` (the executable's directory, without a trailing "/").
std::string AlarmFilePath(const std::string& directory);
std::string SettingsFilePath(const std::string& directory);

} // namespace dormix
