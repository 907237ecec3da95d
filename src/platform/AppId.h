#pragma once

// The program's reverse-DNS name, under which the desktop knows it: the desktop entry, the icon,
// the metainfo, the autostart entry and the UIDs of an exported calendar. The install rules use
// the same name.
inline constexpr char AppId[] = "org.tamsel.Tamsel";
