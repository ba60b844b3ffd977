// What the browser engine needs before the application object exists.
#pragma once

namespace Pagelet {

// Chromium's sandbox refuses to start as root, so it is switched off there
// (and only there). Without a graphics device (no /dev/dri) or on a platform
// without OpenGL (offscreen), the engine draws in software and its GPU
// process stays off. A screen reader reads the page's own content (its
// fields, buttons and text), not just the window: the engine's accessibility,
// which its Linux build leaves off unless asked
// (QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY), is asked for; it works only while
// a reader listens on the accessibility bus. Settings already made in the
// environment are kept.
void PrepareEngine();

}  // namespace Pagelet
