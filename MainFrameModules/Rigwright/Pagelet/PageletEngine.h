// What the browser engine needs before the application object exists.
#pragma once

namespace Pagelet {

// Chromium's sandbox refuses to start as root, so it is switched off there
// (and only there). Without a graphics device (no /dev/dri) or on a platform
// without OpenGL (offscreen), the engine draws in software and its GPU
// process stays off. Settings already made in the environment are kept.
void PrepareEngine();

}  // namespace Pagelet
