// The names of the navigation ports that screen and 3D scene models keep per event
// component: "qk-nav_" followed by the event component model's name.
#pragma once

inline constexpr char navAttributeTag[] = "qk-nav";
inline constexpr char navAttributePrefix[] = "qk-nav_";
