// The one source of each precompiled-header target of KbProject.cmake: the
// headers are compiled for it, and the other targets of its kind reuse them.
