// The Qt application that drawing and laying text out through Qt need.
#pragma once

namespace talven {

// Starts a QGuiApplication when the program has none yet (off screen when
// there is no display), kept to the end of the program. A program that
// never draws through Qt never starts one.
void EnsureGuiApplication();

}  // namespace talven
