// GoogleTest and GoogleMock, compiled once per build tree for the test
// programs and the libraries they share (kb_precompile_headers in
// KbProject.cmake).
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
