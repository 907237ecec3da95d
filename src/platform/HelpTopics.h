#pragma once

// The numbered topics of the help file that the program opens: the boxes that name one, and the
// topic of each window for an F1 that names none. The help file's tests check that each exists.
namespace HelpTopics {

inline constexpr int Contents = 1;
inline constexpr int MainWindow = 2;
inline constexpr int Editor = 3;
inline constexpr int ProtectionDialog = 4;
inline constexpr int Range = 5;
inline constexpr int AboutBox = 6;
// The Options menu, Publish to Calendar Server... among its entries.
inline constexpr int OptionsMenu = 8;
inline constexpr int Find = 13;
inline constexpr int ProtectionRefused = 14;
// The Exit TimeOut box and the Confirm Clean Up question share it.
inline constexpr int ExitTimeOut = 16;
inline constexpr int HelpWindow = 22;

inline constexpr int Named[] = {Contents,  MainWindow,  Editor, ProtectionDialog,  Range,
                                AboutBox,  OptionsMenu, Find,   ProtectionRefused, ExitTimeOut,
                                HelpWindow};

} // namespace HelpTopics
